#pragma once
// What a new file of the project tree starts with. Reads the folder the file goes into
// (never the file itself); any thread.
#include <string>
#include <string_view>

namespace kestrava::app {

// A name ending with ".go" in any letter case.
bool isGoFile(std::string_view name);

// The package clause's name for a new Go file: "main" for main.go (any case), else the
// package the folder's Go files declare, else one made of the folder's name.
std::string goPackageName(const std::string& path);

// The example text of a new Go file: the hello-world program for package main, else an
// Example function that go test runs and checks.
std::string goFileTemplate(const std::string& path);

// The bytes a new file starts with: nothing for a non-Go file; goFileTemplate when example
// is asked for and no Go file of the folder already has a line starting the template's
// function (a second one would not compile); else the package clause alone.
std::string newFileContent(const std::string& path, bool example);

// s without the white space at both ends.
std::string_view trimSpace(std::string_view s);

}  // namespace kestrava::app
