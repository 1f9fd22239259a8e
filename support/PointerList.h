// A small doubly linked list of untyped item pointers. The list owns its nodes,
// never its items: removing a node leaves the item to the caller. Positions are
// zero-based from the head and are not checked: callers compare them with
// count() first (unsigned, so a combo box's -1 is out of range). The lists are
// a handful of presets long, so every positional operation walks from the head.
#pragma once

struct ListNode {
  ListNode* prev;
  ListNode* next;
  void* item;
};

class PointerList {
 public:
  PointerList() = default;
  ~PointerList();
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;

  unsigned count() const;
  ListNode* nodeAt(unsigned position) const;
  void* itemAt(unsigned position) const { return nodeAt(position)->item; }

  // The inserts throw errNoMemory before they link anything.
  void insertAt(unsigned position, void* item);
  void insertAfter(ListNode* node, void* item);
  void insertBefore(ListNode* node, void* item);
  void append(void* item);

  void removeNode(ListNode* node);
  void removeAt(unsigned position) { removeNode(nodeAt(position)); }
  void removeAll();

  ListNode* head = nullptr;
  ListNode* tail = nullptr;

 private:
  void insertIntoEmpty(void* item);
};
