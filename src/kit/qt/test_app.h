#pragma once
// One QApplication per test program, made before the first test and gone after the last.
#include <memory>

#include <gtest/gtest.h>
#include <QApplication>

namespace kestrava::kit::qt {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "kestrava-ui-test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

inline ::testing::Environment* const TestApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace kestrava::kit::qt
