#include "core/AbstractUndoRedoHandler.h"

namespace Ferrox
{

AbstractUndoRedoHandler::Action::Action (
    const Variant& kindOfChange, const Variant& changedTarget, const Variant& valueBefore, const Variant& valueAfter)
    : kind (kindOfChange), target (changedTarget), undoValue (valueBefore), redoValue (valueAfter)
{
}

AbstractUndoRedoHandler::AbstractUndoRedoHandler() = default;

AbstractUndoRedoHandler::~AbstractUndoRedoHandler() = default;

void AbstractUndoRedoHandler::addAction (const Action& action)
{
    while (history.size() - 1 > currentIndex)
        history.remove (history.size() - 1);

    history.add (action);
    ++currentIndex;
}

bool AbstractUndoRedoHandler::canUndo() const
{
    return currentIndex >= 0;
}

bool AbstractUndoRedoHandler::canRedo() const
{
    return currentIndex < history.size() - 1;
}

bool AbstractUndoRedoHandler::undo()
{
    if (!canUndo())
        return false;

    const int position = currentIndex--;
    performUndo (history.get (position));
    return true;
}

bool AbstractUndoRedoHandler::redo()
{
    if (!canRedo())
        return false;

    performRedo (history.get (++currentIndex));
    return true;
}

void AbstractUndoRedoHandler::clear()
{
    history.clear();
    currentIndex = -1;
}

} // namespace Ferrox
