// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A terminal whose questions were answered on the command line: it stands in
// front of the terminal the system chose and takes the answers given there
// instead of keys.
//
// Without keys (no terminal, and the dialogue's answers given as options) it
// reads none: the run flow has made sure that no question is left, and the
// end-of-run prompt is answered by the end of input at once. The failure
// question is then asked on standard error as a scripted terminal asks it, and
// `--on-failure` answers it (no answer: the end of input, which is No).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "console/keys.h"
#include "console/terminal.h"
#include "platform/key_script.h"

namespace platform {

class AnsweredTerminal final : public console::Terminal {
 public:
  AnsweredTerminal(std::unique_ptr<console::Terminal> inner, bool readsKeys,
                   std::optional<bool> continueAfterFailure, std::function<void(const std::string&)> writeError)
      : inner_(std::move(inner)),
        readsKeys_(readsKeys),
        continueAfterFailure_(continueAfterFailure),
        writeError_(std::move(writeError)) {}

  void setTitle(std::string_view title) override { inner_->setTitle(title); }
  void useTexts(const texts::ScreenTexts& texts) override {
    texts_ = &texts;
    inner_->useTexts(texts);
  }
  void show(const console::Screen& screen, bool force) override { inner_->show(screen, force); }

  std::optional<std::string> readKey(std::chrono::milliseconds wait) override {
    if (!readsKeys_) return std::nullopt;
    return inner_->readKey(wait);
  }

  void dropTypedKeys() override { inner_->dropTypedKeys(); }

  bool askToContinue(const console::FailureReport& report, const console::Screen& screen) override {
    if (readsKeys_ && !continueAfterFailure_) return inner_->askToContinue(report, screen);
    // A screen's box is not shown for an answer given up front: the report is
    // told after the run, as for a box that went with the screen.
    if (readsKeys_ && !inner_->failureReportsStay()) return *continueAfterFailure_;
    Answer answer(continueAfterFailure_);
    return askScriptedQuestion(report, answer, writeError_, *texts_);
  }

  console::FinalScreenText finalScreenText() const override { return inner_->finalScreenText(); }
  bool failureReportsStay() const override { return !readsKeys_ || inner_->failureReportsStay(); }

 private:
  // The keys of the answer: "j" or "n", or none at all.
  class Answer final : public console::Terminal {
   public:
    explicit Answer(std::optional<bool> given) : given_(given) {}
    void setTitle(std::string_view) override {}
    void show(const console::Screen&, bool) override {}
    std::optional<std::string> readKey(std::chrono::milliseconds) override {
      if (!given_) return std::nullopt;
      return std::string(*given_ ? "j" : "n");
    }
    bool askToContinue(const console::FailureReport&, const console::Screen&) override { return false; }

   private:
    std::optional<bool> given_;
  };

  std::unique_ptr<console::Terminal> inner_;
  bool readsKeys_;
  std::optional<bool> continueAfterFailure_;
  std::function<void(const std::string&)> writeError_;
  const texts::ScreenTexts* texts_ = &texts::german();
};

}  // namespace platform
