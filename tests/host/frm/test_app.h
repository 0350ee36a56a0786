#pragma once
// The QApplication of the test program, made and destroyed by the widget layer's test
// environment (tests/platform/ui/qt_environment.cpp) around all the tests.

#include <QApplication>

inline QApplication& TestApp() {
  return *static_cast<QApplication*>(QCoreApplication::instance());
}
