
package demo

import scala.collection.mutable

/* A counter object. */
object Main {
  def main(args: Array[String]): Unit = {
    val counts = mutable.Map[String, Int]()
    // count the words
    for (w <- args) counts(w) = counts.getOrElse(w, 0) + 1
    println(s"words: ${counts.size} and $counts")
    val `type` = 'c'
    val none = None
  }
}
