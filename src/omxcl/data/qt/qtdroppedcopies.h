#pragma once

// Qt's implicitly shared containers look at their share count with a relaxed
// read before they change in place, so what a copy read in another thread
// before it was dropped is not ordered before that change. Copying and
// dropping the container once more steps the count with acquire and release,
// which takes in every drop before it. Call it under the owner's write lock
// before changing a container whose copies are handed to other threads.
template <typename Container>
void qtOrderAfterDroppedCopies(const Container& container)
{
    [[maybe_unused]] const Container look = container;
}
