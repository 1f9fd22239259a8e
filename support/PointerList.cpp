/*
 * Links and unlinks heap nodes so that head and tail stay the true ends, both null when the list
 * is empty. An insertion creates its node, already pointing at its neighbours, before it changes
 * an existing link, so a failed allocation leaves the list intact. Removal joins the neighbours,
 * or moves the ends, before freeing the node.
 */
#include "support/PointerList.h"

#include <new>

#include "support/ErrorCodes.h"

namespace {

ListNode* newNode(ListNode* prev, ListNode* next, void* item) {
  ListNode* node = new (std::nothrow) ListNode{prev, next, item};
  if (!node) throw errNoMemory;
  return node;
}

}  // namespace

// The nodes go with the list; their items stay with whoever put them there.
PointerList::~PointerList() { removeAll(); }

unsigned PointerList::count() const {
  unsigned nodes = 0;
  for (const ListNode* node = head; node; node = node->next) nodes++;
  return nodes;
}

ListNode* PointerList::nodeAt(unsigned position) const {
  ListNode* node = head;
  while (position-- > 0) node = node->next;
  return node;
}

void PointerList::insertIntoEmpty(void* item) { head = tail = newNode(nullptr, nullptr, item); }

void PointerList::insertAt(unsigned position, void* item) {
  if (position == 0) {
    if (head) {
      insertBefore(head, item);
    } else {
      insertIntoEmpty(item);
    }
  } else {
    // A position equal to count() is valid: with 3 nodes, position 3 links after node 2 and
    // becomes the tail.
    insertAfter(nodeAt(position - 1), item);
  }
}

void PointerList::insertAfter(ListNode* node, void* item) {
  ListNode* added = newNode(node, node->next, item);
  // Read while node->next is still the old successor; the assignment below replaces it.
  if (node->next) {
    node->next->prev = added;
  } else {
    tail = added;
  }
  node->next = added;
}

void PointerList::insertBefore(ListNode* node, void* item) {
  ListNode* added = newNode(node->prev, node, item);
  if (node->prev) {
    node->prev->next = added;
  } else {
    head = added;
  }
  node->prev = added;
}

void PointerList::append(void* item) {
  if (tail) {
    insertAfter(tail, item);
  } else {
    insertIntoEmpty(item);
  }
}

void PointerList::removeNode(ListNode* node) {
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    head = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    tail = node->prev;
  }
  delete node;
}

void PointerList::removeAll() {
  // Position 0 is the head itself, so no removal has to walk the list.
  for (unsigned nodes = count(); nodes > 0; nodes--) removeAt(0);
}
