-- Users and their orders.
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  "display name" VARCHAR(40)
);

/* All orders
   of a user. */
select u.name, count(*) from users u
  join orders o on o.user_id = u.id
  where u.name like 'a%'
  group by u.name;
