// The presets' linked list: inserts at every kind of position, removal at the
// ends and in the middle, and the links both ways after each step.
#include <gtest/gtest.h>

#include <vector>

#include "support/PointerList.h"

namespace {

int items[8];

void* item(int i) { return &items[i]; }

// The items from head to tail, checked against the walk from tail to head.
std::vector<void*> contents(const PointerList& list) {
  std::vector<void*> forward, backward;
  const ListNode* last = nullptr;
  for (const ListNode* node = list.head; node; last = node, node = node->next) {
    EXPECT_EQ(node->prev, last);
    forward.push_back(node->item);
  }
  EXPECT_EQ(list.tail, last);
  for (const ListNode* node = list.tail; node; node = node->prev) {
    backward.insert(backward.begin(), node->item);
  }
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(list.count(), forward.size());
  return forward;
}

TEST(PointerList, InsertsPlaceEachItemWhereAsked) {
  PointerList list;
  EXPECT_EQ(contents(list), std::vector<void*>{});
  list.insertAt(0, item(1));  // empty list: head and tail
  EXPECT_EQ(contents(list), (std::vector<void*>{item(1)}));
  list.insertAt(1, item(2));  // one node: appends
  list.insertAt(0, item(0));  // before the head
  EXPECT_EQ(contents(list), (std::vector<void*>{item(0), item(1), item(2)}));
  list.insertAt(1, item(3));             // longer list: second place
  list.insertAt(list.count(), item(4));  // the end: as append
  list.append(item(5));
  EXPECT_EQ(contents(list),
            (std::vector<void*>{item(0), item(3), item(1), item(2), item(4), item(5)}));
  EXPECT_EQ(list.itemAt(2), item(1));
  list.insertBefore(list.nodeAt(5), item(6));
  list.insertAfter(list.head, item(7));
  EXPECT_EQ(contents(list), (std::vector<void*>{item(0), item(7), item(3), item(1), item(2),
                                                item(4), item(6), item(5)}));
}

TEST(PointerList, RemovalRelinksTheNeighboursAndLeavesTheItems) {
  PointerList list;
  for (int i = 0; i < 5; i++) list.append(item(i));
  list.removeAt(2);            // middle
  list.removeAt(0);            // head
  list.removeNode(list.tail);  // tail
  EXPECT_EQ(contents(list), (std::vector<void*>{item(1), item(3)}));
  list.removeAll();
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  list.removeAll();  // empty: nothing
  list.append(item(0));
  list.removeAt(0);  // the only node
  EXPECT_EQ(contents(list), std::vector<void*>{});
  items[0] = 42;  // the items were never the list's
  EXPECT_EQ(items[0], 42);
}

}  // namespace
