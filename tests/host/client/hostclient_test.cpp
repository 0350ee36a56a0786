// The host program end to end, run as the user runs it (offscreen).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Result of one host run: the exit code, or -1 when the process crashed or did not finish in time,
// and what it wrote to standard error ("timeout" on a timeout).
struct HostRun {
  int exitCode;
  QString errors;
};

// Starts the host at HOSTCLIENT_PATH with the demo modules ahead of the test's own arguments. The
// offscreen platform lets it run with no display, and RENTAB_SERVER is removed so a server named
// in the test's environment cannot reach the host.
HostRun RunHost(const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.remove("RENTAB_SERVER");
  process.setProcessEnvironment(environment);
  process.start(HOSTCLIENT_PATH, QStringList{"--modules", DEMO_MODULES} + arguments);
  // Waits at most 60 s; a hung host is killed and reaped before returning, so no process outlives
  // the test.
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return {-1, "timeout"};
  }
  // The exit code means nothing after a crash, so an abnormal exit counts as -1.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAllStandardError())};
}

class HostClient : public testing::Test {
 protected:
  // Paths inside a temporary directory owned by the fixture and removed with it.
  QString Png(const char* name) { return dir.filePath(name); }
  QTemporaryDir dir;
};

TEST_F(HostClient, ScreenshotOfTheMainWindowWithAnOpenedModule) {
  const QString main = Png("main.png");
  const HostRun plain = RunHost({"--server", "127.0.0.1:1", "--screenshot", main});
  ASSERT_EQ(plain.exitCode, 0) << plain.errors.toStdString();
  const QImage mainImage(main);
  ASSERT_FALSE(mainImage.isNull());

  const QString withModule = Png("module.png");
  const HostRun opened =
      RunHost({"--server", "127.0.0.1:1", "--open", "DEMO", "--screenshot", withModule});
  ASSERT_EQ(opened.exitCode, 0) << opened.errors.toStdString();
  const QImage moduleImage(withModule);
  // Both pictures are of the same main window, so the sizes match; only the opened module's screen
  // makes them differ.
  ASSERT_EQ(moduleImage.size(), mainImage.size());
  EXPECT_NE(moduleImage, mainImage) << "the module's screen shows inside the main window";
}

TEST_F(HostClient, AModuleThatCannotLoadIsReportedAndTheExitCodeSaysSo) {
  const HostRun run = RunHost({"--open", "FALTA", "--screenshot", Png("falta.png")});
  EXPECT_EQ(run.exitCode, 1);
}

TEST_F(HostClient, ABadServerAddressStopsTheStartWithAClearMessage) {
  // An address with no port is refused before anything starts, with exit code 2 and an error that
  // names the option.
  const HostRun run = RunHost({"--server", "semporta"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.errors.contains("--server")) << run.errors.toStdString();
}

// A registered report written from the command line, and the ways that fails.
TEST_F(HostClient, ReportCommandWritesThePdfOrSaysInOneLineWhyNot) {
  const QString pdf = dir.filePath("demo.pdf");
  const HostRun written = RunHost({"--report", "DEM001", "--pdf", pdf});
  ASSERT_EQ(written.exitCode, 0) << written.errors.toStdString();
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // A written PDF is recognised by its first five bytes.
  EXPECT_EQ(file.read(5), "%PDF-");

  const HostRun unknown = RunHost({"--report", "NADA01", "--pdf", dir.filePath("nada.pdf")});
  EXPECT_EQ(unknown.exitCode, 1);
  // Exactly one newline: the reason fits on one line and names the unknown report.
  EXPECT_EQ(unknown.errors.count('\n'), 1) << unknown.errors.toStdString();
  EXPECT_TRUE(unknown.errors.contains("NADA01"));
  // A failed report leaves no file behind.
  EXPECT_FALSE(QFile::exists(dir.filePath("nada.pdf")));

  // A missing --pdf is a usage error, exit code 2, unlike the 1 of a report that cannot be
  // written.
  EXPECT_EQ(RunHost({"--report", "DEM001"}).exitCode, 2) << "the file is missing";
}

}  // namespace
