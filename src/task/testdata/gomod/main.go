// Command app is the fixture that the run, test and debug tests start.
package main

import (
	"fmt"
	"os"

	"example.org/kfix/app/p"
)

func main() {
	x := 1
	fmt.Println("hello")
	fmt.Println("sum", p.Sum(x, 2))
	fmt.Println("args", os.Args[1:])
	wd, _ := os.Getwd()
	fmt.Println("wd", wd)
	fmt.Println("KFIX", os.Getenv("KFIX"))
}
