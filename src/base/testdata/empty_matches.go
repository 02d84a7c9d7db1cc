//go:build ignore

// Writes empty_matches.json: what Go's regexp finds and replaces for patterns that match
// empty text, on CJK, emoji and combining text. Run: go run empty_matches.go > empty_matches.json
package main

import (
	"encoding/json"
	"os"
	"regexp"
)

type row struct {
	Pattern string   `json:"pattern"`
	Text    string   `json:"text"`
	Tmpl    string   `json:"tmpl"`
	Want    string   `json:"want"`
	Spans   [][2]int `json:"spans"`
}

func main() {
	patterns := []string{`\B`, `\b`, `^`, `$`, `(?m)^`, `(?m)$`, `x*`, `(?:)`, `\B|a`, `(?i)\B`, `\b|中`}
	texts := []string{
		"a中\n", "中文", "a中a", "中\n文", "Go语言 go\n中 文\n",
		"😀x😀", "a👍🏽b", "🇨🇳!",
		"e\u0301a", "cafe\u0301 x", "\u0301\u0302",
	}
	tmpls := []string{"-", "[$0]"}
	var rows []row
	for _, p := range patterns {
		re := regexp.MustCompile(p)
		for _, t := range texts {
			for _, tm := range tmpls {
				r := row{Pattern: p, Text: t, Tmpl: tm, Want: re.ReplaceAllString(t, tm), Spans: [][2]int{}}
				for _, s := range re.FindAllStringIndex(t, -1) {
					r.Spans = append(r.Spans, [2]int{s[0], s[1]})
				}
				rows = append(rows, r)
			}
		}
	}
	os.Stdout.WriteString("[\n")
	for i, r := range rows {
		b, _ := json.Marshal(r)
		os.Stdout.Write(b)
		if i+1 < len(rows) {
			os.Stdout.WriteString(",")
		}
		os.Stdout.WriteString("\n")
	}
	os.Stdout.WriteString("]\n")
}
