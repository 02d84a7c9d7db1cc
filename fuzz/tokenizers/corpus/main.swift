import Foundation

/* A point in the plane. */
struct Point {
    var x: Double
    var y: Double

    func distance(to other: Point) -> Double {
        // Pythagoras
        let dx = x - other.x
        let dy = y - other.y
        return (dx * dx + dy * dy).squareRoot()
    }
}

let p = Point(x: 0, y: 0)
let q = Point(x: 3, y: 4)
