// Pool buckets: fixed-size blocks carved out of large pages that never go back to the heap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

class CBucketBase {
 public:
  virtual void Init() {
    m_pPages = nullptr;
    m_pFree = nullptr;
    m_Used = 0;
    m_FreeCount = 0;
  }
  virtual void Validate() = 0;
  virtual size_t BlockSize() = 0;
  virtual bool Free(void* p) = 0;

  void* m_pPages = nullptr;  // page list, linked through each page header
  void* m_pFree = nullptr;   // free list, linked through each block's first 8 bytes
  int32_t m_Used = 0;
  int32_t m_FreeCount = 0;
};

// Page header: the first 16 bytes of every page.
struct PoolPageHeader {
  PoolPageHeader* next;
  CBucketBase* bucket;
};

// Makes one page for a bucket through the allocator; defined by the memory manager.
// Returns the page start (or null) and the number of bytes the page spans.
void* MemoryManager_NewPage(CBucketBase* bucket, size_t request, bool registerPage);

// Private pools (value cells, interpreter blocks) count in the pool statistics.
void MemoryManager_RegisterBucket(CBucketBase* bucket);

template <size_t kBlock, size_t kPage, bool kPageCheck>
class CBucket final : public CBucketBase {
 public:
  static constexpr size_t kRequest = kPage + kBlock + 16;
  static constexpr int kBlocksPerPage = int(kPage / kBlock) - 1;

  void Validate() override {
    for (void* b = m_pFree; b; b = *static_cast<void**>(b))
      if (!Owns(b)) __builtin_trap();  // a debugging aid; corrupt free list
  }
  size_t BlockSize() override { return kBlock; }

  bool Free(void* p) override {
    if (kPageCheck && !Owns(p)) return false;
    *static_cast<void**>(p) = m_pFree;
    m_pFree = p;
    --m_Used;
    ++m_FreeCount;
    return true;
  }

  void Init() override {
    CBucketBase::Init();
    m_pCarve = nullptr;
    m_CarveLeft = 0;
  }

  // Pops a freed block, else carves the next block of the newest page, making a page when that
  // one is used up; null when no page can be had. A page's blocks count as free from the
  // start but are only touched when carved, so a new page costs no pass over its bytes.
  void* Take() {
    void* b = m_pFree;
    if (b) {
      m_pFree = *static_cast<void**>(b);
    } else {
      if (m_CarveLeft == 0 && !AddPage()) return nullptr;
      b = m_pCarve;
      std::memset(b, 0x78, kBlock);  // the page fill, block by block
      m_pCarve += kBlock;
      --m_CarveLeft;
    }
    ++m_Used;
    --m_FreeCount;
    return b;
  }

  bool Owns(const void* p) const {
    auto a = reinterpret_cast<uintptr_t>(p);
    for (auto* pg = static_cast<PoolPageHeader*>(m_pPages); pg; pg = pg->next) {
      auto s = reinterpret_cast<uintptr_t>(pg);
      if (a >= s && a < s + kRequest) return true;
    }
    return false;
  }

 private:
  bool AddPage() {
    auto* page = static_cast<uint8_t*>(MemoryManager_NewPage(this, kRequest, !kPageCheck));
    if (!page) return false;
    auto* hdr = reinterpret_cast<PoolPageHeader*>(page);
    hdr->next = static_cast<PoolPageHeader*>(m_pPages);
    hdr->bucket = this;
    m_pPages = hdr;
    // The first block sits at the first multiple of the block size past the header.
    uintptr_t first = (reinterpret_cast<uintptr_t>(page) + sizeof(PoolPageHeader) + kBlock - 1) & ~uintptr_t(kBlock - 1);
    m_pCarve = reinterpret_cast<uint8_t*>(first);
    m_CarveLeft = kBlocksPerPage;
    m_FreeCount += kBlocksPerPage;
    return true;
  }

  uint8_t* m_pCarve = nullptr;  // the next uncarved block of the newest page
  int32_t m_CarveLeft = 0;      // blocks of it not carved yet
};
