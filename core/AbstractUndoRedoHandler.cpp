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
    {
        history.remove (history.size() - 1);
        steps.pop_back();
    }

    std::uint64_t step = 0;
    if (openTransactions > 0)
    {
        if (transactionStep == 0)
            transactionStep = ++lastStep;
        step = transactionStep;
    }
    else
    {
        step = ++lastStep;
    }

    history.add (action);
    steps.push_back (step);
    ++currentIndex;
}

void AbstractUndoRedoHandler::beginTransaction()
{
    if (openTransactions++ == 0)
        transactionStep = 0;
}

void AbstractUndoRedoHandler::endTransaction()
{
    if (openTransactions > 0 && --openTransactions == 0)
        transactionStep = 0;
}

int AbstractUndoRedoHandler::getNumSteps() const
{
    int count = 0;
    for (std::size_t i = 0; i < steps.size(); ++i)
        count += i == 0 || steps[i] != steps[i - 1] ? 1 : 0;
    return count;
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

    const std::uint64_t step = stepOf (currentIndex);
    do
    {
        const int position = currentIndex--;
        performUndo (history.get (position));
    } while (currentIndex >= 0 && currentIndex < history.size() && stepOf (currentIndex) == step);
    return true;
}

bool AbstractUndoRedoHandler::redo()
{
    if (!canRedo())
        return false;

    const std::uint64_t step = stepOf (currentIndex + 1);
    do
        performRedo (history.get (++currentIndex));
    while (currentIndex + 1 < history.size() && stepOf (currentIndex + 1) == step);
    return true;
}

void AbstractUndoRedoHandler::clear()
{
    history.clear();
    steps.clear();
    currentIndex = -1;
}

} // namespace Ferrox
