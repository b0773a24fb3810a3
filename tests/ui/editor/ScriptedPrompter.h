/*
 * Stands in for the user in tests of code that prompts. Each prompt is recorded in order and its
 * callback is stored, so the tested code carries on until the test calls answerDialog(),
 * answerQuestion() or dismissMessage(). There is one slot for a dialog, while questions and
 * messages are stacks answered from the newest down.
 */
#pragma once

#include "ui/editor/PresetPrompter.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace FerroxTest
{

/** A prompter that remembers every prompt and leaves it open until the test
    answers it, synchronously. */
class ScriptedPrompter : public PresetPrompter
{
public:
    enum Kind
    {
        dialog,
        question,
        message
    };

    struct Shown
    {
        Kind kind;
        Prompt prompt;
    };

    void openDialog (const Prompt& prompt, std::function<void (int, const juce::String&)> answer) override
    {
        shown.push_back ({ dialog, prompt });
        dialogAnswer = std::move (answer);
        dialogVisible = true;
        ++dialogsOpened;
    }

    // Changes the visible flag but keeps the callback, so hasOpenDialog() stays true until the
    // dialog is answered.
    void hideDialog() override { dialogVisible = false; }

    void ask (const Prompt& prompt, std::function<void (int)> answer) override
    {
        shown.push_back ({ question, prompt });
        questions.push_back (std::move (answer));
    }

    void tell (const Prompt& prompt, std::function<void()> dismissed) override
    {
        shown.push_back ({ message, prompt });
        messages.push_back (std::move (dismissed));
    }

    /** Answers the open dialog (1 for its first button) with the typed text. */
    void answerDialog (int result, const juce::String& text = {})
    {
        ASSERT_TRUE (dialogAnswer) << "no dialog is open";
        // The slot is emptied before the call because the callback may open another dialog, whose
        // answer would be lost if the slot were cleared afterwards. A moved-from std::function
        // need not be empty, hence the explicit nullptr.
        auto answer = std::move (dialogAnswer);
        dialogAnswer = nullptr;
        answer (result, text);
    }

    /** Answers the newest open question. */
    void answerQuestion (int result)
    {
        ASSERT_FALSE (questions.empty()) << "no question is open";
        // Taken off the stack first, so that a callback which asks again does not have its new
        // question popped.
        auto answer = std::move (questions.back());
        questions.pop_back();
        answer (result);
    }

    /** Closes the newest message box. */
    void dismissMessage()
    {
        ASSERT_FALSE (messages.empty()) << "no message is shown";
        auto dismissed = std::move (messages.back());
        messages.pop_back();
        if (dismissed)
            dismissed();
    }

    // Needs at least one recorded prompt, as does lastKind(); answered prompts count too, because
    // shown never shrinks here.
    const Prompt& last() const { return shown.back().prompt; }
    Kind lastKind() const { return shown.back().kind; }
    bool hasOpenDialog() const { return static_cast<bool> (dialogAnswer); }
    int numOpenQuestions() const { return static_cast<int> (questions.size()); }
    int numOpenMessages() const { return static_cast<int> (messages.size()); }
    /** The texts of the messages shown so far, in order. */
    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& s : shown)
            if (s.kind == message)
                texts.push_back (s.prompt.message.toStdString());
        return texts;
    }

    std::vector<Shown> shown;
    bool dialogVisible = false;
    int dialogsOpened = 0;

private:
    std::function<void (int, const juce::String&)> dialogAnswer;
    std::vector<std::function<void (int)>> questions;
    std::vector<std::function<void()>> messages;
};

} // namespace FerroxTest
