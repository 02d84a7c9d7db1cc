import 'dart:math';

/* A greeter. */
class Greeter {
  final String name;
  Greeter(this.name);

  String greet() => 'Hello, $name and ${name.length}';
}

void main() {
  // say hello
  final g = Greeter("dart");
  print(g.greet());
  var raw = r'no $interp';
  print(max(1, 2) + raw.length);
  var n = null;
}
