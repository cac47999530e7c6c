#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace GameCore {

// An MD5 digest fed in pieces (a file read in chunks, a download as it arrives), written as 32
// lower-case hex digits. Any thread; one object per thread.
class Md5 {
public:
    // Throws Engine::Exception when the digest cannot start.
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Update(const void* data, std::size_t size);
    // The digest of everything given so far; the object is spent afterwards.
    std::string Finish();

    // The digest of one block of bytes.
    static std::string Hex(const void* data, std::size_t size);

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context;
};

}  // namespace GameCore
