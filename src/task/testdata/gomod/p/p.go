// Package p holds the fixture's library code.
package p

// Sum adds two numbers.
func Sum(a, b int) int {
	s := a + b
	s = s
	return s
}
