// Package greet prints greetings.
package greet

import (
	"fmt"
	"strings"
)

/* Greeter holds a name
   across several lines. */
type Greeter struct {
	Name string
	n    int
}

func (g *Greeter) Greet(times int) string {
	var b strings.Builder
	for i := 0; i < times; i++ {
		b.WriteString(fmt.Sprintf("hello %s\n", g.Name))
	}
	r := 'x'
	raw := `raw
text`
	_ = r
	return b.String() + raw
}

func main() {
	g := &Greeter{Name: "gopher"}
	fmt.Println(len(g.Greet(3)), nil, true)
}
