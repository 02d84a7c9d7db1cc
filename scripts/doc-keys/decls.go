// Lists the documented exported declarations of Go standard-library packages as go/doc
// reads them, one JSON object a line: the package, the declaration's name, its kind, and a Go
// expression naming it from another package (what the generator hovers over).
//
// Usage: go run decls.go PKG...
package main

import (
	"encoding/json"
	"fmt"
	"go/ast"
	"go/build"
	"go/doc"
	"go/parser"
	"go/token"
	"os"
	"path/filepath"
	"strings"
)

type decl struct {
	Pkg        string `json:"pkg"`
	Decl       string `json:"decl"`
	Kind       string `json:"kind"`
	Deprecated bool   `json:"deprecated,omitempty"`
	// Doc is go/doc's comment text (of the whole group for a constant or variable group).
	Doc string `json:"doc"`
	// Use is a Go statement naming the declaration; Ident is the name to hover over in it.
	Use   string `json:"use"`
	Ident string `json:"ident"`
}

func main() {
	out := json.NewEncoder(os.Stdout)
	out.SetEscapeHTML(false)
	for _, path := range os.Args[1:] {
		ds, err := list(path)
		if err != nil {
			fmt.Fprintln(os.Stderr, path+":", err)
			os.Exit(1)
		}
		for _, d := range ds {
			out.Encode(d)
		}
	}
}

// list reads the package's files for this system (as the build would) and its declarations.
func list(path string) ([]decl, error) {
	bp, err := build.Default.Import(path, "", 0)
	if err != nil {
		return nil, err
	}
	fset := token.NewFileSet()
	var files []*ast.File
	for _, name := range bp.GoFiles {
		f, err := parser.ParseFile(fset, filepath.Join(bp.Dir, name), nil, parser.ParseComments)
		if err != nil {
			return nil, err
		}
		files = append(files, f)
	}
	p, err := doc.NewFromFiles(fset, files, path)
	if err != nil {
		return nil, err
	}
	name := p.Name
	var ds []decl
	add := func(d, kind, docText, use, ident string) {
		if strings.TrimSpace(docText) == "" {
			return // no comment, no key
		}
		ds = append(ds, decl{Pkg: path, Decl: d, Kind: kind, Deprecated: deprecated(docText), Doc: docText, Use: use, Ident: ident})
	}
	values := func(vs []*doc.Value, kind string) {
		for _, v := range vs {
			first := v.Names[0]
			if first == "_" && len(v.Names) > 1 {
				first = v.Names[1]
			}
			add(first, kind, v.Doc, "_ = "+name+"."+first, first)
		}
	}
	funcs := func(fs []*doc.Func) {
		for _, f := range fs {
			add(f.Name, "func", f.Doc, "_ = "+name+"."+f.Name, f.Name)
		}
	}
	values(p.Consts, "const")
	values(p.Vars, "var")
	funcs(p.Funcs)
	for _, t := range p.Types {
		generic := false
		if ts, ok := t.Decl.Specs[0].(*ast.TypeSpec); ok && ts.TypeParams != nil {
			generic = true
		}
		add(t.Name, "type", t.Doc, "var _ "+name+"."+t.Name, t.Name)
		values(t.Consts, "const")
		values(t.Vars, "var")
		funcs(t.Funcs)
		if generic {
			continue // a method of a generic type has no method expression without its arguments
		}
		for _, m := range t.Methods {
			recv := name + "." + t.Name
			if strings.HasPrefix(m.Recv, "*") {
				recv = "(*" + recv + ")"
			}
			add(t.Name+"."+m.Name, "method", m.Doc, "_ = "+recv+"."+m.Name, m.Name)
		}
	}
	return ds, nil
}

// deprecated: a paragraph of the comment begins with "Deprecated: ", Go's own convention.
func deprecated(text string) bool {
	for _, par := range strings.Split(text, "\n\n") {
		if strings.HasPrefix(strings.TrimSpace(par), "Deprecated: ") {
			return true
		}
	}
	return false
}
