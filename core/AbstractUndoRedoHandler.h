#pragma once

#include "core/LinkedList.h"
#include "core/Variant.h"

#include <cstdint>
#include <vector>

namespace Ferrox
{

/** A linear undo history of recorded actions with a cursor into it. A
    derived class records the actions and carries them out both ways; the
    cursor has already moved when performUndo or performRedo runs. The
    actions recorded inside a transaction are one step: undo reverts them
    all, newest first, and redo re-applies them all, oldest first. No lock:
    the owner serialises the calls. */
class AbstractUndoRedoHandler
{
public:
    /** One recorded change. */
    class Action
    {
    public:
        Action (const Variant& kind, const Variant& target, const Variant& undoValue, const Variant& redoValue);

        const Variant& getKind() const { return kind; }
        const Variant& getTarget() const { return target; }
        const Variant& getUndoValue() const { return undoValue; }
        const Variant& getRedoValue() const { return redoValue; }

        void setTarget (const Variant& newTarget) { target = newTarget; }
        void setUndoValue (const Variant& value) { undoValue = value; }
        void setRedoValue (const Variant& value) { redoValue = value; }

    private:
        /** The derived handler's tag for the sort of thing that changed. */
        Variant kind;
        /** Which thing changed. */
        Variant target;
        Variant undoValue;
        Variant redoValue;
    };

    AbstractUndoRedoHandler();
    virtual ~AbstractUndoRedoHandler();

    AbstractUndoRedoHandler (const AbstractUndoRedoHandler&) = delete;
    AbstractUndoRedoHandler& operator= (const AbstractUndoRedoHandler&) = delete;

    /** Records a copy of the action after discarding the actions that had
        been undone. */
    virtual void addAction (const Action& action);

    virtual bool canUndo() const;
    virtual bool canRedo() const;

    /** Reverts the current action; false (and nothing done) when there is
        none. */
    virtual bool undo();

    /** Re-applies the action after the current one; false (and nothing
        done) when there is none. */
    virtual bool redo();

    /** Forgets every action. */
    virtual void clear();

    /** From here to the matching endTransaction, the recorded actions form
        one step. Transactions nest: the outermost one makes the step. */
    void beginTransaction();
    void endTransaction();
    bool isInTransaction() const noexcept { return openTransactions > 0; }

    /** A transaction for the lifetime of the object. */
    class ScopedTransaction
    {
    public:
        explicit ScopedTransaction (AbstractUndoRedoHandler& h) : handler (h) { handler.beginTransaction(); }
        ~ScopedTransaction() { handler.endTransaction(); }
        ScopedTransaction (const ScopedTransaction&) = delete;
        ScopedTransaction& operator= (const ScopedTransaction&) = delete;

    private:
        AbstractUndoRedoHandler& handler;
    };

    int getNumActions() const { return history.size(); }
    /** How many undo steps the history holds. */
    int getNumSteps() const;

    /** The position of the action an undo would revert; -1 for none. */
    std::int32_t getCurrentIndex() const { return currentIndex; }

protected:
    virtual void performUndo (const Action& action) = 0;
    virtual void performRedo (const Action& action) = 0;

private:
    std::uint64_t stepOf (int position) const { return steps[static_cast<std::size_t> (position)]; }

    LinkedList<Action> history;
    /** The step of each action, by position. */
    std::vector<std::uint64_t> steps;
    std::int32_t currentIndex = -1;
    std::uint64_t lastStep = 0;
    int openTransactions = 0;
    /** The step the open transaction's actions join; 0 until its first. */
    std::uint64_t transactionStep = 0;
};

} // namespace Ferrox
