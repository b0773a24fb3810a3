#pragma once

#include "core/LinkedList.h"
#include "core/Variant.h"

#include <cstdint>

namespace Ferrox
{

/** A linear undo history of recorded actions with a cursor into it. A
    derived class records the actions and carries them out both ways; the
    cursor has already moved when performUndo or performRedo runs. No lock:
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

    int getNumActions() const { return history.size(); }

    /** The position of the action an undo would revert; -1 for none. */
    std::int32_t getCurrentIndex() const { return currentIndex; }

protected:
    virtual void performUndo (const Action& action) = 0;
    virtual void performRedo (const Action& action) = 0;

private:
    LinkedList<Action> history;
    std::int32_t currentIndex = -1;
};

} // namespace Ferrox
