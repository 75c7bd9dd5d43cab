// LZSS with a 4096-byte window and references of 3 to 18 bytes.
//
// Packed stream: groups of one flag byte and up to eight items, flag bits used
// from the least significant up; 1 = a literal byte, 0 = a reference b0 b1 to
// window position b0 | (b1 & 0xF0) << 4 of length 18 - (b1 & 0x0F). The
// window starts as zeros with the write index at 4078. No end marker: the
// stream ends where its bytes end. Pictures, alpha maps, font files, tables
// and saves depend on this format bit for bit.
//
// Outputs the calls allocate come from new[]; the caller frees them with
// delete[] whatever the result.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

// The encoder's match finder. For every 18-byte window string inserted it
// finds the earlier string with the longest common start, exactly as the
// classic coder's binary search trees (one per first byte) do, ties included:
// among equal lengths the string met first on the tree path wins.
//
// The trees are kept node for node, and their nodes also form one sorted
// list per tree. The next string's place is almost always right beside the
// string after the last one's best match, so most insertions take a step or
// two along the list instead of a walk down a tree, which runs of similar
// strings make deep; the tree walk remains for the rest.
//
// Each node carries an age: a new string is a leaf with the newest age, and a
// node that takes another's place in the tree takes over its age, so a node
// is always older than the nodes below it. The first node on a path sharing
// the longest start is then the oldest of the strings sharing it, which sit
// next to each other in the list.
//
// Nodes are slots: a string equal to one in the trees takes over that node by
// changing its position, so runs of equal strings cost no relinking.
class LzssMatchFinder {
    friend class KLibLZSS;
    friend struct LzssEncodeRun;

public:
    // The trees' shape: for each window position whose string heads a node,
    // the position of its parent's string (4096 + the first byte for a tree's
    // top), else 0xFFFF. Two finders of the same window and shape make the
    // same choices from then on: the ages only ever matter through the shape,
    // since a node is older than every node below it, so that the oldest of
    // any run of neighbours in the list is the highest of them in the tree,
    // and a node has two children exactly when both its list neighbours are
    // younger.
    void RecordShape(std::uint16_t* shape) const;

private:

    static constexpr int kWindowSize = 4096;
    static constexpr int kLongestMatch = 18;
    // Node slots 0 to 4095, then this absent node, then the 256 roots: a
    // root's right child is its tree, its links are the ends of its list.
    static constexpr int kAbsent = kWindowSize;
    static constexpr int kRecentSize = 4096;

    // What the coding loop carries from one string to the next: a local of
    // the loop, not a member, so that it can stay in registers.
    struct Cursor {
        std::uint64_t clock = 0;       // age of the newest node
        int freeCount = kWindowSize;   // free nodes on the stack
        int lastInserted = -1;
        int lastNode = kAbsent;        // node of the last inserted string
        int lastMatchNode = 0;         // its best neighbour
        int lastMatchLength = 0;       // and the bytes they share
        int lastMatchSide = 0;         // whether it sorts before or after that string
        int lastMatch = 0;             // position of its equal, when all 18 are
        int matchPosition = 0;
        int matchLength = 0;
    };

    // Empties the trees and zeroes the window.
    void Reset();

    // Stores a window byte; the first 17 are mirrored past the end so that a
    // string never wraps.
    void Store(int position, std::uint8_t byte) {
        m_window[position] = byte;
        if (position < kLongestMatch - 1) m_window[position + kWindowSize] = byte;
    }

    // Inserts the string at `position`, whose 18 bytes `key` holds (the window
    // itself or the same bytes elsewhere). Sets the cursor's matchLength and,
    // when `matchUsed` is set and the length is 3 or more, its matchPosition.
    void Insert(Cursor& c, int position, const std::uint8_t* key, bool matchUsed);
    // Takes the string at `position` out of the trees (nothing when absent).
    void Remove(Cursor& c, int position);

    struct Place;
    bool FindNearRecent(int hint, const std::uint8_t* key, int root, Place& place) const;
    bool WalkToPlace(int start, int toward, int shared, const std::uint8_t* key, int root, Place& place) const;
    template <int kToward>
    bool WalkToPlace(int start, int shared, const std::uint8_t* key, int root, Place& place) const;
    Place DescendToPlace(const std::uint8_t* key, int root) const;
    void TakeOver(Cursor& c, int node, int position);
    int AddNode(Cursor& c, int position, const Place& place, int root);
    void LinkFollowers(int first, int last);
    int OldestSharing(const std::uint8_t* key, int root, int before, int after, int sharedBefore, int sharedAfter,
                      int length) const;
    int FirstOnPathSharing(const std::uint8_t* key, int root, int length) const;
    int StringOf(int node) const { return m_list[node].position; }

    struct alignas(8) ListNode {
        std::uint16_t position;       // window position of the string held
        std::uint16_t link[2];        // neighbours before and after, in string order
        std::uint8_t sharedWithNext;  // leading bytes in common with the one after
    };
    struct alignas(8) TreeNode {
        std::uint16_t parent;
        std::uint16_t child[2];  // left, right
    };

    std::uint8_t m_window[kWindowSize + kLongestMatch - 1];
    ListNode m_list[kWindowSize + 1 + 256];
    TreeNode m_tree[kWindowSize + 1 + 256];
    std::uint64_t m_age[kWindowSize];     // Cursor::clock when made, or inherited
    std::uint16_t m_nodeAt[kWindowSize];  // node holding each position's string
    // Node holding the string one position after each node's string.
    std::uint16_t m_follower[kWindowSize + 1];
    std::uint16_t m_freeNodes[kWindowSize];
    std::uint16_t m_recent[kRecentSize] = {};  // last position by hash of the first three bytes
};

class KLibLZSS : public KLibObject {
public:
    static constexpr int kWindowSize = 4096;
    static constexpr int kLongestMatch = 18;
    static constexpr int kShortestMatch = 3;
    static constexpr int kWindowStart = kWindowSize - kLongestMatch;

    // The coder keeps no state: the decoders are called without one, and the
    // encoder codes with match finders each thread keeps between calls.

    // Decodes the whole source into *output, which holds *outputLength bytes.
    // With *outputLength 0 the decoded size is measured first (allocate must be
    // set). With allocate set the output is allocated and stored in *output.
    // Results: 0 when the source ends after a whole item (*outputLength = bytes
    // produced) or right after a flag byte (*outputLength kept); E_FAIL for no
    // source, a size that cannot be measured, a reference cut short, or a
    // stream that would produce more than *outputLength bytes (decoding stops
    // at that bound).
    static HRESULT Decode(const void* source, std::uint32_t sourceLength, std::uint8_t** output,
                          std::uint32_t* outputLength, bool allocate);

    // Bytes the stream decodes to; 0 when it ends right after a flag byte or
    // inside a reference, or would pass 4 GiB.
    static std::uint32_t GetDecodedSize(const void* source, std::uint32_t sourceLength);

    // Decodes exactly outputLength bytes, reading no further than sourceLength.
    // 0 when the output is full (also in the middle of a reference); 1 for an
    // outputLength of 0 (nothing done); E_FAIL when the source ends first, the
    // bytes produced being left written. *consumed (when given) receives the
    // source bytes used.
    static HRESULT DecodeBounded(const void* source, std::uint32_t sourceLength, std::uint8_t** output,
                                 std::uint32_t outputLength, bool allocate, std::uint32_t* consumed = nullptr);

    // Packs into *output of capacity *outputLength (allocate with length 0:
    // 2 x sourceLength, allocated here). 0 with *outputLength = packed size;
    // 1 with no input (nothing touched); E_FAIL when the capacity is too small
    // (an output allocated here is freed and *output set to null).
    HRESULT Encode(const void* source, std::uint32_t sourceLength, std::uint8_t** output,
                   std::uint32_t* outputLength, bool allocate);

    // Packed size of the source (0 for no input).
    std::uint32_t GetEncodedSize(const void* source, std::uint32_t sourceLength);

    // Packs with capacity 2 x sourceLength: with write set into a new output
    // stored in *output, else only counting. 0 with *outputLength = packed
    // size; 1 with no input or when the packed data would reach the capacity
    // (encoding stops there). Nothing is freed on either result.
    HRESULT EncodeTo(const void* source, std::uint8_t** output, std::uint32_t sourceLength,
                     std::uint32_t* outputLength, bool write);

    // Sources of at least twice this many bytes are packed in up to one pass
    // per this many bytes (four at most) at once, on as many threads as there
    // are; 0 restores the default (512 KiB). The packed bytes are the same
    // either way.
    static void SetParallelEncodeThresholdForTesting(std::uint32_t bytes);
    // How many times one such pass handed over to the next (rather than going
    // on through the next one's part) since the program started.
    static std::uint32_t ParallelJoinsForTesting();

private:
    // Runs the encoder; `sink(group, size)` receives each finished group and
    // returns false to stop. Returns false when stopped.
    template <class Sink>
    bool EncodeGroups(const std::uint8_t* source, std::uint32_t sourceLength, Sink&& sink);
};
