// "malloc failed": new_CamContext on an exhausted heap. This program replaces
// the C library's malloc and calloc for the whole process, the driver
// included, with versions that can be switched to fail, so it has a program
// of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "driver_under_test.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define VISTREL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTREL_TEST_ASAN 1
#endif
#endif

// Replacing the allocator needs glibc, whose own entry points the
// replacements forward to; AddressSanitizer brings an allocator of its own
// that must stay in place.
#if defined(__GLIBC__) && !defined(VISTREL_TEST_ASAN)
#define VISTREL_TEST_REPLACES_ALLOCATOR 1
#endif

// valgrind puts its allocator in place of every malloc and calloc of the
// process, this program's included; its header tells whether it runs.
#if defined(VISTREL_TEST_REPLACES_ALLOCATOR) && __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define VISTREL_TEST_KNOWS_VALGRIND 1
#endif

#if defined(VISTREL_TEST_REPLACES_ALLOCATOR)

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace {

// While set, every allocation fails. Set only around a single driver call.
constinit std::atomic<bool> allocations_fail{false};
// Allocations refused while it was set.
constinit std::atomic<int> allocations_refused{0};

void* refuse_allocation() {
    allocations_refused.fetch_add(1);
    errno = ENOMEM;
    return nullptr;
}

}  // namespace

// The executable exports these, so the dynamic linker binds every library of
// the process to them, the driver loaded later included.
extern "C" void* malloc(std::size_t size) noexcept {
    return allocations_fail.load() ? refuse_allocation() : __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
    return allocations_fail.load() ? refuse_allocation() : __libc_calloc(count, size);
}

#endif

namespace vistrel_test {
namespace {

// Why allocation failure cannot be made here, or null when it can.
const char* why_not_replaced() {
#if defined(VISTREL_TEST_REPLACES_ALLOCATOR)
#if defined(VISTREL_TEST_KNOWS_VALGRIND)
    if (RUNNING_ON_VALGRIND) {
        return "running under valgrind, whose allocator takes the place of this program's malloc and calloc";
    }
#endif
    return nullptr;
#elif defined(VISTREL_TEST_ASAN)
    return "built with AddressSanitizer, whose allocator must not be replaced";
#else
    return "the C library is not glibc: the driver's calloc cannot be replaced from this program";
#endif
}

#if defined(VISTREL_TEST_REPLACES_ALLOCATOR)
// Makes every allocation fail while it exists.
class FailingAllocations {
  public:
    FailingAllocations() {
        allocations_refused.store(0);
        allocations_fail.store(true);
    }
    ~FailingAllocations() { allocations_fail.store(false); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
    [[nodiscard]] int refused() const { return allocations_refused.load(); }
};
#endif

// The result of new_CamContext on an exhausted heap.
struct Outcome {
    CamContext* context = nullptr;
    int allocations_refused = 0;
};

[[maybe_unused]] Outcome new_context_without_memory(const vistrel_host::DriverFunctions& driver,
                                                    std::int32_t device_number) {
    Outcome outcome;
#if defined(VISTREL_TEST_REPLACES_ALLOCATOR)
    const FailingAllocations failing;
    outcome.context = driver.new_CamContext(device_number, 0, 0);
    outcome.allocations_refused = failing.refused();
#else
    (void)driver;
    (void)device_number;
#endif
    return outcome;
}

template <typename Base>
class WithoutMemory : public Base {
  protected:
    void SetUp() override {
        if (const char* reason = why_not_replaced(); reason != nullptr) {
            GTEST_SKIP() << reason;
        }
        Base::SetUp();
    }
};

using MallocFailureTest = WithoutMemory<DriverTestWithParam<std::int32_t>>;

TEST_P(MallocFailureTest, NewCamContextReportsMallocFailed) {
    const Outcome outcome = new_context_without_memory(driver(), GetParam());

    EXPECT_LT(0, outcome.allocations_refused) << "the driver allocated nothing through this program's allocator";
    EXPECT_EQ(nullptr, outcome.context);
    EXPECT_EQ(-1, driver().vistrel_have_error());
    EXPECT_TRUE(is_driver_message(driver().vistrel_get_error_string(), malloc_failed));
}

std::string number_case_name(const ::testing::TestParamInfo<std::int32_t>& info) {
    const std::string number = std::to_string(info.param);
    return number[0] == '-' ? "minus_" + number.substr(1) : number;
}

INSTANTIATE_TEST_SUITE_P(DeviceNumbers, MallocFailureTest,
                         ::testing::Values(0, -1, std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max()),
                         number_case_name);

using MallocFailureLineTest = WithoutMemory<DriverTest>;

// The failed allocation is reported from new_CamContext, from a line apart
// from those of its refusals.
TEST_F(MallocFailureLineTest, LiesInNewCamContextApartFromItsRefusals) {
    (void)new_context_without_memory(driver(), 0);
    ASSERT_TRUE(is_driver_message(driver().vistrel_get_error_string(), malloc_failed));
    const std::optional<int> malloc_line = message_line(driver().vistrel_get_error_string());

    (void)driver().new_CamContext(-1, 0, 0);
    ASSERT_TRUE(is_driver_message(driver().vistrel_get_error_string(), negative_camera_number));
    const std::optional<int> negative_line = message_line(driver().vistrel_get_error_string());

    (void)driver().new_CamContext(0, 0, 0);
    ASSERT_TRUE(is_driver_message(driver().vistrel_get_error_string(), too_high_camera_number));
    const std::optional<int> too_high_line = message_line(driver().vistrel_get_error_string());

    const DriverSource& source = driver_source();
    ASSERT_TRUE(source.error.empty()) << source.error;
    const std::optional<LineRange> body = function_body(source.text, "new_CamContext");
    ASSERT_TRUE(body.has_value()) << "no definition of new_CamContext in src/vistrel_blank.cpp";
    ASSERT_TRUE(malloc_line.has_value());
    EXPECT_LE(body->first, *malloc_line);
    EXPECT_GE(body->last, *malloc_line);
    EXPECT_TRUE(holds_code(source.text, *malloc_line)) << "line " << *malloc_line << " holds no statement";
    EXPECT_NE(negative_line, malloc_line);
    EXPECT_NE(too_high_line, malloc_line);
}

}  // namespace
}  // namespace vistrel_test
