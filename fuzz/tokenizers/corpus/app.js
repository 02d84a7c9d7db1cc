// A small module.
import { readFile } from "fs";

/* Counts words in a file. */
export async function countWords(path) {
  const text = await readFile(path, 'utf8');
  const words = text.split(/\s+/g).filter(Boolean);
  console.log(`found ${words.length} words`);
  return words.length;
}

class Counter {
  constructor() {
    this.n = 0;
  }
  add() {
