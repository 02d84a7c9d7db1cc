// Package shapes measures a few plane figures.
package shapes

import (
	"fmt"
	"math"
)

// Shape is anything with an area and a perimeter.
type Shape interface {
	Area() float64
	Perimeter() float64
}

// Rect is an axis-aligned rectangle.
type Rect struct {
	W, H float64
}

func (r Rect) Area() float64      { return r.W * r.H }
func (r Rect) Perimeter() float64 { return 2 * (r.W + r.H) }

// Circle is a circle of radius R.
type Circle struct {
	R float64
}

func (c Circle) Area() float64      { return math.Pi * c.R * c.R }
func (c Circle) Perimeter() float64 { return 2 * math.Pi * c.R }

// Describe prints each shape's measures.
func Describe(shapes []Shape) {
	for i, s := range shapes {
		if s == nil {
			continue
		}
		fmt.Printf("%d: area %.2f, perimeter %.2f\n", i, s.Area(), s.Perimeter())
	}
}
