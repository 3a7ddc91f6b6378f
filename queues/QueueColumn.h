#pragma once
// QueueColumn: what the source and job columns share on their data side: the wiring
// (array, dialogs, notifier, changed hook), the column's selection state (current list,
// selection count above 0 = multi-select mode, swiped row; atomics so that other threads
// poll them without a lock) and the posting of panel commands and confirmations.
#include <atomic>
#include <cstdint>
#include <functional>

class DiskArray;
class HVFdialogs;

class QueueColumn {
 public:
  QueueColumn(const QueueColumn&) = delete;
  QueueColumn& operator=(const QueueColumn&) = delete;

  // --- wiring (before Load; tests use their own array, dialogs and notifier) ---
  void SetArray(DiskArray* array) { array_ = array; }           // null: the application's array
  void SetDialogs(HVFdialogs* dialogs) { dialogs_ = dialogs; }  // null: the installed ones
  // Receives the column's panel commands; by default they are posted to the application's panel.
  void SetNotifier(std::function<void(uint32_t command)> notifier) { notifier_ = std::move(notifier); }
  // Called on the interface thread after a change of the lists or the selection.
  void SetChangedHook(std::function<void()> hook) { changed_ = std::move(hook); }

  int CurrentList() const { return current_.load(std::memory_order_acquire); }
  int SelectionCount() const { return selection_.load(std::memory_order_acquire); }
  bool MultiSelect() const { return SelectionCount() > 0; }
  int SwipedRow() const { return swiped_.load(std::memory_order_acquire); }

  // Posts a panel command through the notifier.
  void Notify(uint32_t command);

 protected:
  // `name` starts the column's log lines ("OutQ", "SourceQ").
  explicit QueueColumn(const char* name) : name_(name) {}
  ~QueueColumn() = default;

  DiskArray& Array() const;
  // Asks `text` through the dialogs; false (logged) when there are none.
  bool Ask(const char* text);
  void Changed();
  // The "Brevant" log channel.
  static int LogChannel();

  std::atomic<int> current_{0};
  std::atomic<int> selection_{0};
  std::atomic<int> swiped_{0};
  DiskArray* array_ = nullptr;
  HVFdialogs* dialogs_ = nullptr;
  std::function<void(uint32_t)> notifier_;
  std::function<void()> changed_;

 private:
  const char* name_;
};
