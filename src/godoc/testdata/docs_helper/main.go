// Command docs_helper prints the documentation texts that go/doc collects for
// standard-library packages: exported constant groups, variable groups, functions, then
// types each followed by its constants, variables and constructors, in go/doc's order;
// texts trimmed, empty and repeated ones left out. The reference of the collector's test.
//
// Usage: docs_helper [-root GOROOT] path...
//
// Output, per path: records "KIND LEN\nBYTES\n", a "package" record with the path, then
// an "error" record or one "text" record per text.
package main

import (
	"bufio"
	"fmt"
	"go/ast"
	"go/doc"
	"go/parser"
	"go/token"
	"io/fs"
	"os"
	"path/filepath"
	"runtime"
	"sort"
	"strings"
)

func collect(root, path string) ([]string, error) {
	dir := filepath.Join(root, "src", filepath.FromSlash(path))
	notTest := func(fi fs.FileInfo) bool { return !strings.HasSuffix(fi.Name(), "_test.go") }
	pkgs, err := parser.ParseDir(token.NewFileSet(), dir, notTest, parser.ParseComments)
	if err != nil {
		return nil, err
	}
	names := make([]string, 0, len(pkgs))
	for name := range pkgs {
		names = append(names, name)
	}
	sort.Strings(names)

	texts := []string{}
	seen := map[string]bool{}
	add := func(s string) {
		s = strings.TrimSpace(s)
		if s != "" && !seen[s] {
			seen[s] = true
			texts = append(texts, s)
		}
	}
	values := func(vs []*doc.Value) {
		for _, v := range vs {
			add(v.Doc)
		}
	}
	funcs := func(fs []*doc.Func) {
		for _, f := range fs {
			add(f.Doc)
		}
	}
	for _, name := range names {
		// go/doc reads functions in the map order of the package's files, so which of several
		// per-system copies of a function (os, os/exec) gives its text varies from run to run.
		// One merged file fixes that order to the files' names, the order it reads the rest in.
		merged := ast.MergePackageFiles(pkgs[name], 0)
		one := &ast.Package{Name: name, Files: map[string]*ast.File{dir: merged}}
		d := doc.New(one, path, 0)
		values(d.Consts)
		values(d.Vars)
		funcs(d.Funcs)
		for _, t := range d.Types {
			add(t.Doc)
			values(t.Consts)
			values(t.Vars)
			funcs(t.Funcs)
		}
	}
	return texts, nil
}

func main() {
	root := runtime.GOROOT()
	args := os.Args[1:]
	if len(args) >= 2 && args[0] == "-root" {
		root, args = args[1], args[2:]
	}
	out := bufio.NewWriter(os.Stdout)
	record := func(kind, s string) { fmt.Fprintf(out, "%s %d\n%s\n", kind, len(s), s) }
	for _, path := range args {
		record("package", path)
		texts, err := collect(root, path)
		if err != nil {
			record("error", err.Error())
		}
		for _, t := range texts {
			record("text", t)
		}
	}
	if out.Flush() != nil {
		os.Exit(1)
	}
}
