// The main of every test program. The one QApplication is made by a test environment before the
// first test and destroyed after the last, inside main: the forms the application object still
// owns go first, then the QApplication, and all of it before the program's exit, while Qt's own
// globals (its input devices, its fonts) still exist. A QApplication held in a static would be
// destroyed after them and crash at exit.
//
// Without a display named in QT_QPA_PLATFORM the programs draw offscreen, so a test program,
// widget tests or not, runs the same from CTest and by hand.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/application.h"

namespace test_support {
namespace {

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = new QApplication(argc_, argv_); }
  void TearDown() override {
    ui::Application().Shutdown();
    delete app_;
    app_ = nullptr;
  }

 private:
  int argc_ = 1;
  char name_[16] = "test_program";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;
};

}  // namespace
}  // namespace test_support

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new test_support::ApplicationEnvironment);
  return RUN_ALL_TESTS();
}
