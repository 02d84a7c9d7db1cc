package shapes

import "math"

// Circle is a round shape.
type Circle struct {
	R float64
}

// Area of the circle.
func (c Circle) Area() float64 {
	return math.Pi * c.R * c.R
}

// Square has four equal sides.
type Square struct {
	Side float64
}

// Area of the square (side squared).
func (s Square) Area() float64 {
	return s.Side * s.Side
}
