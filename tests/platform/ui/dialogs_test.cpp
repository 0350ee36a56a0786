/*
 * Tests the dialog seam: ScopedDialogs swaps in a scripted dialog service for its scope and
 * restores the previous one when the scope ends. Answers queued with AnswerConfirm, AnswerInput
 * and AnswerColor are used in order. Every prompt is recorded in Shown() with its kind and text.
 * On top of the seam it checks Application().HandleException, CallSafely, TColorDialog's starting
 * colour, and that Qt's translations are installed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "rtl/exceptions.h"
#include "ui/application.h"
#include "ui/color_dialog.h"
#include "ui/scripted_dialogs.h"

namespace ui {
namespace {

// Errors and information messages use no queued answer; Confirm and InputQuery take the next ones
// in order. All five prompts are recorded.
TEST(DialogSeamTest, ScriptAnswersInOrderAndRecordsWhatWasShown) {
  ScopedDialogs script;
  script->AnswerConfirm(true);
  script->AnswerConfirm(false);
  script->AnswerInput(std::string("abc"));

  ShowError("Falhou.");
  EXPECT_TRUE(Confirm("Confirma exclusão?"));
  EXPECT_FALSE(Confirm("De novo?"));
  EXPECT_EQ(InputQuery("Procurar", "Texto:"), "abc");
  ShowInformation("Pronto.");

  ASSERT_EQ(script->Shown().size(), 5u);
  EXPECT_EQ(script->Shown()[0].kind, PromptKind::Error);
  EXPECT_EQ(script->Shown()[0].text, "Falhou.");
  EXPECT_EQ(script->Shown()[1].kind, PromptKind::Confirmation);
  EXPECT_EQ(script->Shown()[1].text, "Confirma exclusão?");
  EXPECT_EQ(script->Shown()[4].kind, PromptKind::Information);
}

// With nothing queued, a prompt raises rtl::Exception instead of blocking; the colour dialog
// behaves the same way.
TEST(DialogSeamTest, PromptWithoutScriptedAnswerRaises) {
  ScopedDialogs script;
  EXPECT_THROW(Confirm("Sem resposta?"), rtl::Exception);
  EXPECT_THROW(TColorDialog(nullptr).Execute(), rtl::Exception);
}

// The inner scope records only its own prompt. After it ends, the outer service is back and sees
// only the later message.
TEST(DialogSeamTest, ScopeRestoresThePreviousService) {
  ScopedDialogs outer;
  {
    ScopedDialogs inner;
    ShowError("interno");
    EXPECT_EQ(inner->Shown().size(), 1u);
  }
  ShowError("externo");
  ASSERT_EQ(outer->Shown().size(), 1u);
  EXPECT_EQ(outer->Shown()[0].text, "externo");
}

// EAbort shows nothing. An rtl::Exception shows its message unchanged. Any other std::exception
// has its message shown after a fixed prefix.
TEST(HandleExceptionTest, AbortIsSilentAndOtherFailuresShowTheirMessage) {
  ScopedDialogs script;
  Application().HandleException(rtl::EAbort());
  EXPECT_TRUE(script->Shown().empty());

  Application().HandleException(rtl::Exception("Valor já cadastrado em outro intervalo."));
  Application().HandleException(std::runtime_error("falha qualquer"));
  ASSERT_EQ(script->Shown().size(), 2u);
  EXPECT_EQ(script->Shown()[0].kind, PromptKind::Error);
  EXPECT_EQ(script->Shown()[0].text, "Valor já cadastrado em outro intervalo.");
  EXPECT_EQ(script->Shown()[1].text, "Ocorreu um erro inesperado: falha qualquer");
}

// Nothing escapes CallSafely. The rtl::Exception and the thrown int each show a message, and
// EAbort shows none, which gives 2 prompts.
TEST(HandleExceptionTest, CallSafelyKeepsFailuresFromTravelling) {
  ScopedDialogs script;
  EXPECT_NO_THROW(CallSafely([] { throw rtl::Exception("no limite"); }));
  EXPECT_NO_THROW(CallSafely([] { throw 42; }));
  EXPECT_NO_THROW(CallSafely([] { throw rtl::EAbort(); }));
  ASSERT_EQ(script->Shown().size(), 2u);
  EXPECT_EQ(script->Shown()[0].text, "no limite");
}

// The answers are red accepted, cancel, then blue accepted. Color() holds red as 255 and blue as
// 0xFF0000, with red in the low byte.
TEST(ColorDialogTest, OpensOnTheLastAcceptedColourAndKeepsItOnCancel) {
  ScopedDialogs script;
  TColorDialog dialog(nullptr);
  dialog.SetColor(clInfoBk);
  script->AnswerColor(RGB(255, 0, 0));
  script->AnswerColor(std::nullopt);
  script->AnswerColor(RGB(0, 0, 255));

  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.Color(), 255);
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.Color(), 255);
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.Color(), 0xFF0000);

  const auto& initials = script->ColorDialogInitials();
  ASSERT_EQ(initials.size(), 3u);
  // The first opening resolves clInfoBk to RGB. After the cancel, the dialog still opens on 255,
  // the last accepted colour.
  EXPECT_EQ(initials[0], ColorToRGB(clInfoBk));  // a system colour opens resolved
  EXPECT_EQ(initials[1], 255);
  EXPECT_EQ(initials[2], 255);
}

// Qt's own dialogs speak Portuguese once its translation is installed.
TEST(QtTranslationsTest, QtDialogTextsComeInPortuguese) {
  const struct {
    const char* context;
    const char* english;
  } texts[] = {{"QColorDialog", "&Basic colors"},
               {"QPrintDialog", "Print"},
               {"QPageSetupWidget", "Margins"},
               {"QFileDialog", "Look in:"}};
  // Each text must come back translated: non-empty and different from the English source.
  ASSERT_TRUE(InstallQtTranslations());
  for (const auto& t : texts) {
    const QString shown = QCoreApplication::translate(t.context, t.english);
    EXPECT_FALSE(shown.isEmpty()) << t.context;
    EXPECT_NE(shown, QString::fromUtf8(t.english)) << t.context;
  }
}

}  // namespace
}  // namespace ui
