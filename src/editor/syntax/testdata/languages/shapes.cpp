/*
 * Prints the area of each shape in a list through a virtual call, here 4 for a square of side 2.
 */
#include <iostream>
#include <memory>
#include <vector>

// Shapes with an area.
namespace shapes {

class Shape {
 public:
  // Virtual because unique_ptr<Shape> deletes a Square through its base type.
  virtual ~Shape() = default;
  virtual double area() const = 0;
};

class Square final : public Shape {
 public:
  explicit Square(double s) : side_(s) {}
  double area() const override { return side_ * side_; }

 private:
  double side_;
};

}  // namespace shapes

int main() {
  std::vector<std::unique_ptr<shapes::Shape>> all;
  all.push_back(std::make_unique<shapes::Square>(2.0));
  auto text = R"(raw "text")";
  for (const auto& s : all) std::cout << s->area() << "\n" << text;
  return all.empty() ? 1 : 0;
}
