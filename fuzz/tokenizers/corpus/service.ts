// User service.
import { User } from './user';

interface Store {
  get(id: number): User | undefined;
}

/* Keeps users in memory. */
export class MemoryStore implements Store {
  private users = new Map<number, User>();

  get(id: number): User | undefined {
    return this.users.get(id);
  }

  put(user: User): void {
    this.users.set(user.id, user);
