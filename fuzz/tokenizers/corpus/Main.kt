	package demo

import kotlin.math.max

/* Data about a user. */
data class User(val name: String, val age: Int)

fun main() {
    val users = listOf(User("ann", 31), User("bob", 27))
    // the oldest
    val oldest = users.maxBy { it.age }
    println("oldest: ${oldest.name} is $oldest")
    val text = """
        multi $max
    """
    val c = 'c'
