#pragma once
// Saving every queue list at the end of a rebuild pass of the disk array: the lists live on
// member slots 0 and 1, so a rebuilt slot gets its copies only from a save (a list it
// lacks would load empty at the next start, and the next save would overwrite the other
// copy with that).
#include <functional>

class OutQ;
class SourceQ;

// Saves the source queue's recent, archived and trash lists and the job queue's queued,
// active, printed, archived and trash lists, each under its own lock; a list not loaded
// yet is skipped and makes the result false. Both queues must outlive the function.
std::function<bool()> QueueListSaver(SourceQ& source, OutQ& jobs);
