/*
 * Checks an undo history that keeps its actions in a line with a cursor on the newest applied one.
 * Recording appends an action; undo and redo move the cursor and then call performUndo or
 * performRedo in the derived class. Two small handlers log those calls, so the tests can compare
 * their order and the cursor seen inside them. A transaction joins several actions into one step,
 * which undo and redo then treat as a whole.
 */
#include "core/AbstractUndoRedoHandler.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Action = Ferrox::AbstractUndoRedoHandler::Action;
using Ferrox::Variant;

namespace
{
/** Keeps one value per parameter index and logs what it is asked to do. */
class ParameterHistory : public Ferrox::AbstractUndoRedoHandler
{
public:
    // Records before it assigns, because the action has to capture the old value for undo. The
    // index must lie in 0 to 3, as nothing checks it.
    void change (int index, double value)
    {
        addAction (Action (Variant ("Parameter"), Variant (index), Variant (values[index]), Variant (value)));
        values[index] = value;
    }

    double values[4] = {};
    std::vector<std::string> calls;

protected:
    void performUndo (const Action& action) override
    {
        // Writes the value directly: going through change would record a new action in the middle
        // of an undo.
        values[action.getTarget().getInt()] = action.getUndoValue().getDouble();
        calls.push_back (
            "undo " + std::to_string (action.getTarget().getInt()) + " at " + std::to_string (getCurrentIndex()));
    }

    void performRedo (const Action& action) override
    {
        values[action.getTarget().getInt()] = action.getRedoValue().getDouble();
        calls.push_back (
            "redo " + std::to_string (action.getTarget().getInt()) + " at " + std::to_string (getCurrentIndex()));
    }
};
} // namespace

TEST (AbstractUndoRedoHandler, AnEmptyHistoryDoesNothing)
{
    ParameterHistory history;
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());
    EXPECT_FALSE (history.undo());
    EXPECT_FALSE (history.redo());
    EXPECT_TRUE (history.calls.empty());
    // With no applied action the cursor stands at -1, one before the first index.
    EXPECT_EQ (history.getCurrentIndex(), -1);
}

TEST (AbstractUndoRedoHandler, RevertsNewestFirstAndReappliesOldestFirst)
{
    ParameterHistory history;
    history.change (0, 0.5);
    history.change (1, 0.25);
    history.change (0, 0.75);
    // Nothing has been undone yet, so there is nothing to reapply.
    EXPECT_FALSE (history.redo());

    while (history.canUndo())
        EXPECT_TRUE (history.undo());
    // Parameter 0 was changed twice, so undo takes it from 0.75 to 0.5 and then to 0.0. Reverting
    // in another order would leave 0.5 behind.
    EXPECT_EQ (history.values[0], 0.0);
    EXPECT_EQ (history.values[1], 0.0);

    while (history.canRedo())
        EXPECT_TRUE (history.redo());
    EXPECT_EQ (history.values[0], 0.75);
    EXPECT_EQ (history.values[1], 0.25);

    // The cursor has moved before the derived operation runs.
    EXPECT_EQ (history.calls,
        (std::vector<std::string> {
            "undo 0 at 1", "undo 1 at 0", "undo 0 at -1", "redo 0 at 0", "redo 1 at 1", "redo 0 at 2" }));
}

TEST (AbstractUndoRedoHandler, RecordingDiscardsTheUndoneActions)
{
    ParameterHistory history;
    history.change (0, 0.1);
    history.change (1, 0.2);
    history.change (2, 0.3);
    history.undo();
    history.undo();
    EXPECT_TRUE (history.canRedo());

    // Two undos left the cursor at 0 of three actions. The new action takes index 1 and the old
    // actions 1 and 2 are gone, which leaves two.
    history.change (3, 0.4);
    EXPECT_EQ (history.getNumActions(), 2);
    EXPECT_EQ (history.getCurrentIndex(), 1);
    EXPECT_FALSE (history.canRedo());

    history.calls.clear();
    history.undo();
    history.undo();
    EXPECT_EQ (history.calls, (std::vector<std::string> { "undo 3 at 0", "undo 0 at -1" }));

    history.clear();
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (history.getNumActions(), 0);
}

namespace
{
/** Keeps the metadata values it is asked to put back. */
class MetadataHistory : public Ferrox::AbstractUndoRedoHandler
{
public:
    std::vector<std::string> applied;

protected:
    void performUndo (const Action& action) override { record (action, action.getUndoValue()); }
    void performRedo (const Action& action) override { record (action, action.getRedoValue()); }

private:
    // Logs kind, target and value as one text, such as "Metadata Routing = Mono". All three must
    // hold strings.
    void record (const Action& action, const Variant& value)
    {
        applied.push_back (action.getKind().getString().toStdString() + " "
            + action.getTarget().getString().toStdString() + " = " + value.getString().toStdString());
    }
};
} // namespace

TEST (AbstractUndoRedoHandler, KeepsCopiesOfTheActions)
{
    MetadataHistory history;
    Action action (Variant ("Metadata"), Variant ("Routing"), Variant ("Mono"), Variant());
    action.setRedoValue (Variant ("Stereo")); // filled in once the change is complete
    history.addAction (action);
    // Changes the caller's action after it was recorded. The history must still replay Routing
    // with Mono and Stereo.
    action.setTarget (Variant ("Other"));
    action.setUndoValue (Variant ("Changed"));

    EXPECT_TRUE (history.undo());
    EXPECT_TRUE (history.redo());
    EXPECT_EQ (history.applied, (std::vector<std::string> { "Metadata Routing = Mono", "Metadata Routing = Stereo" }));
}

TEST (AbstractUndoRedoHandler, ATransactionIsOneStepBothWays)
{
    ParameterHistory history;
    history.change (0, 0.1);
    {
        Ferrox::AbstractUndoRedoHandler::ScopedTransaction outer (history);
        history.change (1, 0.2);
        {
            // Nested: still the outer step.
            Ferrox::AbstractUndoRedoHandler::ScopedTransaction inner (history);
            history.change (2, 0.3);
        }
        EXPECT_TRUE (history.isInTransaction());
        history.change (3, 0.4);
    }
    EXPECT_FALSE (history.isInTransaction());
    {
        // A transaction that records nothing makes no step.
        Ferrox::AbstractUndoRedoHandler::ScopedTransaction empty (history);
    }
    history.change (0, 0.5);
    // The five actions form three steps: action 0, actions 1 to 3 from the outer transaction, and
    // action 4.
    EXPECT_EQ (history.getNumActions(), 5);
    EXPECT_EQ (history.getNumSteps(), 3);

    history.calls.clear();
    // The first undo reverts action 4 alone, leaving the cursor at 3. The second reverts actions
    // 3, 2 and 1, newest first, and the cursor still moves one action at a time.
    EXPECT_TRUE (history.undo());
    EXPECT_TRUE (history.undo());
    EXPECT_EQ (
        history.calls, (std::vector<std::string> { "undo 0 at 3", "undo 3 at 2", "undo 2 at 1", "undo 1 at 0" }));
    EXPECT_EQ (history.values[1], 0.0);
    // Exact comparison works here because the stored double is copied back, not computed anew.
    EXPECT_EQ (history.values[0], 0.1);

    history.calls.clear();
    // One redo reapplies actions 1 to 3, oldest first. Action 4 is a step of its own and stays
    // available.
    EXPECT_TRUE (history.redo());
    EXPECT_EQ (history.calls, (std::vector<std::string> { "redo 1 at 1", "redo 2 at 2", "redo 3 at 3" }));
    EXPECT_TRUE (history.canRedo());

    // Recording after an undo discards the undone step whole.
    history.undo();
    // Only action 0 is applied at this point, so the new action becomes index 1 and the second
    // step. The three-action step and action 4 are both dropped.
    history.change (2, 0.9);
    EXPECT_EQ (history.getNumSteps(), 2);
    EXPECT_FALSE (history.canRedo());
    history.calls.clear();
    history.undo();
    history.undo();
    EXPECT_EQ (history.calls, (std::vector<std::string> { "undo 2 at 0", "undo 0 at -1" }));
    EXPECT_FALSE (history.canUndo());
}

TEST (AbstractUndoRedoHandler, ClearingInsideATransactionKeepsItOneStep)
{
    ParameterHistory history;
    history.change (0, 0.1);
    // Stays open until the test ends, so the clearing, the later changes and the undo all happen
    // inside it.
    Ferrox::AbstractUndoRedoHandler::ScopedTransaction transaction (history);
    history.change (1, 0.2);
    // Removes the two actions so far but leaves the transaction open. The next two changes get
    // indices 0 and 1 and form a single step, so one undo brings the cursor to -1.
    history.clear();
    history.change (2, 0.3);
    history.change (3, 0.4);
    EXPECT_EQ (history.getNumSteps(), 1);
    history.calls.clear();
    EXPECT_TRUE (history.undo());
    EXPECT_EQ (history.calls, (std::vector<std::string> { "undo 3 at 0", "undo 2 at -1" }));
}
