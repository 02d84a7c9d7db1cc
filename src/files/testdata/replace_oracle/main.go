// Replaces line by line with Go's regexp, as an independent reading of the rules: one case
// per input line, its fields hex-encoded and separated by blanks (find, flags, replacement,
// text); prints the replaced text hex-encoded and the count, or "error".
package main

import (
	"bufio"
	"encoding/hex"
	"fmt"
	"os"
	"regexp"
	"strings"
)

func wordByte(c byte) bool {
	return c >= 'a' && c <= 'z' || c >= 'A' && c <= 'Z' || c >= '0' && c <= '9' || c == '_'
}

func compile(find, flags string) (*regexp.Regexp, error) {
	p := find
	if !strings.Contains(flags, "r") {
		p = regexp.QuoteMeta(find)
	}
	if strings.Contains(flags, "w") && find != "" && wordByte(find[0]) && wordByte(find[len(find)-1]) {
		p = `\b(?:` + p + `)\b`
	}
	if !strings.Contains(flags, "c") {
		p = "(?i)" + p
	}
	return regexp.Compile(p)
}

func field(s string) string {
	b, err := hex.DecodeString(s)
	if err != nil {
		panic(err)
	}
	return string(b)
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<24)
	for in.Scan() {
		f := strings.Split(in.Text(), " ")
		re, err := compile(field(f[0]), field(f[1]))
		if err != nil {
			fmt.Println("error")
			continue
		}
		repl, lines := field(f[2]), strings.Split(field(f[3]), "\n")
		count := 0
		for i, l := range lines {
			count += len(re.FindAllStringIndex(l, -1))
			lines[i] = re.ReplaceAllString(l, repl)
		}
		fmt.Println(hex.EncodeToString([]byte(strings.Join(lines, "\n"))), count)
	}
}
