#pragma once
// QueueColumn: what the source and job columns share on their data side: the context they
// were made with (array, dialogs, panel commands, messages), the changed hook, the column's selection state (current list,
// selection count above 0 = multi-select mode, swiped row; atomics so that other threads
// poll them without a lock) and the posting of panel commands and confirmations.
#include <atomic>
#include <cstdint>
#include <functional>

#include "queues/QueueContext.h"

class QueueColumn {
 public:
  QueueColumn(const QueueColumn&) = delete;
  QueueColumn& operator=(const QueueColumn&) = delete;

  // Called on the interface thread after a change of the lists or the selection.
  void SetChangedHook(std::function<void()> hook) { changed_ = std::move(hook); }

  int CurrentList() const { return current_.load(std::memory_order_acquire); }
  int SelectionCount() const { return selection_.load(std::memory_order_acquire); }
  bool MultiSelect() const { return SelectionCount() > 0; }
  int SwipedRow() const { return swiped_.load(std::memory_order_acquire); }

  // Posts a panel command through the context.
  void Notify(uint32_t command);

 protected:
  // `name` starts the column's log lines ("OutQ", "SourceQ").
  QueueColumn(const char* name, const QueueContext& context) : context_(context), name_(name) {}
  ~QueueColumn() = default;

  DiskArray& Array() const { return context_.array; }
  const QueueContext& Context() const { return context_; }
  // Asks `text` through the dialogs; false (logged) when there are none.
  bool Ask(const char* text);
  void Changed();
  // The "Brevant" log channel.
  static int LogChannel();

  std::atomic<int> current_{0};
  std::atomic<int> selection_{0};
  std::atomic<int> swiped_{0};
  const QueueContext context_;
  std::function<void()> changed_;

 private:
  const char* name_;
};
