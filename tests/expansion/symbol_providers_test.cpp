/*
 * Checks how system symbols get their values, and how one default provider is shared by the whole
 * process. The mock answers from a fixed table that set_symbol can change, the runtime provider
 * from values taken when it is built, and the environment provider from prefixed variables read at
 * each lookup, then from a fallback provider. Environment variables and the default provider are
 * process-wide state, so the tests change the former through ScopedEnv and clear the latter before
 * relying on it.
 */
#include "tarnwick/expansion/symbol_providers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

// Sets (or, with nullopt, removes) an environment variable for the life of the
// object and restores the value it had before.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        // The old value is copied before set() runs, because getenv returns a pointer into the
        // environment that setenv or unsetenv can invalidate.
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    // A copy would restore the same variable a second time, possibly over a newer value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    // May be called repeatedly during the object's life: old_ is left alone, so the destructor
    // still restores the value from before construction.
    void set(const std::optional<std::string>& value) const {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // nullopt means the variable did not exist, so the destructor removes it; an empty string is
    // restored as an empty variable.
    std::optional<std::string> old_;
};

TEST(MockSystemSymbolProvider, FixedTableCaseAndMisses) {
    MockSystemSymbolProvider mock;
    for (const char* name : {"SYSUID", "sysuid", "SysUid"}) EXPECT_EQ(mock.get_symbol(name), "TESTUSER") << name;
    EXPECT_EQ(mock.get_symbol("SYSDATE"), "25/12/09");
    EXPECT_EQ(mock.get_symbol("SYSTIME"), "14:30");
    EXPECT_EQ(mock.get_symbol("SYSSYMDEF"), "STATIC");
    EXPECT_EQ(mock.get_symbol("&SYSUID"), std::nullopt);  // the ampersand is not stripped
    EXPECT_EQ(mock.get_symbol("SYSFOO"), std::nullopt);
    EXPECT_TRUE(mock.has_symbol("sysclone"));
    EXPECT_FALSE(mock.has_symbol("SYSFOO"));
}

TEST(MockSystemSymbolProvider, CustomAndSetSymbols) {
    // Given entries are laid over the fixed table, so SYSNODE still answers, and their names match
    // in any case: "project" is found as PROJECT.
    MockSystemSymbolProvider custom({{"SYSUID", "OPERATOR"}, {"project", "PAYROLL"}});
    EXPECT_EQ(custom.get_symbol("SYSUID"), "OPERATOR");
    EXPECT_EQ(custom.get_symbol("PROJECT"), "PAYROLL");
    EXPECT_EQ(custom.get_symbol("SYSNODE"), "NODE01");

    MockSystemSymbolProvider other;
    custom.set_symbol("sysplex", "PLEXB");
    // An empty value is a defined one: the lookup answers "" and not nullopt.
    custom.set_symbol("MYSYM", "");
    EXPECT_EQ(custom.get_symbol("SYSPLEX"), "PLEXB");
    EXPECT_EQ(custom.get_symbol("MYSYM"), "");
    EXPECT_TRUE(custom.has_symbol("MYSYM"));
    EXPECT_EQ(other.get_symbol("SYSPLEX"), "PLEX01");  // two mocks share nothing
}

TEST(DefaultProvider, SharedUntilReplacedAndFreshAfterClearing) {
    set_default_provider(nullptr);
    auto first = get_default_provider();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(get_default_provider(), first);
    // The cast is unchecked and relies on the default provider being a mock; a default of another
    // type would make it undefined behaviour.
    static_cast<MockSystemSymbolProvider&>(*first).set_symbol("SYSUID", "CHANGED");
    EXPECT_EQ(get_default_provider()->get_symbol("SYSUID"), "CHANGED");

    auto installed = std::make_shared<MockSystemSymbolProvider>();
    set_default_provider(installed);
    EXPECT_EQ(get_default_provider(), installed);

    set_default_provider(nullptr);
    auto fresh = get_default_provider();
    // `first` still owns the old provider, so the new one cannot reuse its address and the
    // pointers must differ.
    EXPECT_NE(fresh, first);
    EXPECT_EQ(fresh->get_symbol("SYSUID"), "TESTUSER");
}

TEST(DefaultProvider, FirstUseFromManyThreadsCreatesOneProvider) {
    set_default_provider(nullptr);
    std::vector<std::shared_ptr<SystemSymbolProvider>> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector sized beforehand, so no lock is needed;
    // the joins come before the results are read.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = get_default_provider(); });
    for (auto& thread : threads) thread.join();
    for (const auto& provider : seen) EXPECT_EQ(provider, seen.front());
}

TEST(RuntimeSystemSymbolProvider, UserIdFromArgumentOrEnvironment) {
    struct Case {
        std::optional<std::string> argument, user, username;
        std::string member, sysuid;
    };
    // The user id comes from the argument, then USER, then USERNAME, then UNKNOWN, skipping empty
    // values. The member keeps the text as found, while SYSUID is uppercased first and cut
    // afterwards: "straße99" has eight characters, becomes the nine of STRASSE99 and ends as
    // STRASSE9.
    const Case cases[] = {
        {std::nullopt, "deploy", std::nullopt, "deploy", "DEPLOY"},
        {std::nullopt, "", "svc_batch", "svc_batch", "SVC_BATC"},
        {std::nullopt, std::nullopt, "svc_batch", "svc_batch", "SVC_BATC"},
        {std::nullopt, "", "", "UNKNOWN", "UNKNOWN"},
        {"", "deploy", std::nullopt, "deploy", "DEPLOY"},  // an empty argument counts as not given
        {"opér", "deploy", std::nullopt, "opér", "OPÉR"},
        // Cut at eight characters, not eight bytes.
        {"éééééééééé", std::nullopt, std::nullopt, "éééééééééé", "ÉÉÉÉÉÉÉÉ"},
        {"straße99", std::nullopt, std::nullopt, "straße99", "STRASSE9"},
    };
    for (const auto& c : cases) {
        // Both variables are set or removed for every row, so the account running the tests cannot
        // decide the result.
        ScopedEnv user("USER", c.user), username("USERNAME", c.username);
        RuntimeSystemSymbolProvider provider(c.argument);
        EXPECT_EQ(provider.userid, c.member);
        EXPECT_EQ(provider.get_symbol("sysuid"), c.sysuid) << c.member;
    }
}

TEST(RuntimeSystemSymbolProvider, DefaultsAndGivenValues) {
    RuntimeSystemSymbolProvider defaults;
    EXPECT_EQ(defaults.get_symbol("SYSJOBID"), "JOB00000");
    EXPECT_EQ(defaults.get_symbol("SYSJOBNAME"), "RUNTIME");
    EXPECT_EQ(defaults.get_symbol("SYSNODE"), "NODE01");
    EXPECT_EQ(defaults.get_symbol("SYSSYMDEF"), "DYNAMIC");
    EXPECT_EQ(defaults.get_symbol("SYSPLEX"), std::nullopt);
    EXPECT_EQ(defaults.get_symbol("SYSCLONE"), std::nullopt);

    // Only the job name is uppercased and cut to eight characters for its symbol; the job id and
    // node keep their lower case.
    RuntimeSystemSymbolProvider given(std::nullopt, "job00042", "payroll_nightly", "node7", "", "c1");
    EXPECT_EQ(given.get_symbol("SYSJOBNAME"), "PAYROLL_");
    EXPECT_EQ(given.jobname, "payroll_nightly");
    EXPECT_EQ(given.get_symbol("SYSJOBID"), "job00042");
    EXPECT_EQ(given.get_symbol("SYSNODE"), "node7");
    EXPECT_EQ(given.get_symbol("SYSPLEX"), std::nullopt);  // empty counts as not given
    EXPECT_EQ(given.get_symbol("SYSCLONE"), "c1");
    EXPECT_EQ(RuntimeSystemSymbolProvider(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "plx1")
                  .get_symbol("SYSPLEX"),
              "plx1");
}

TEST(RuntimeSystemSymbolProvider, DateAndTimeTakenOnceInLocalTime) {
    // The clock is read on both sides of the construction, so a minute or day that turns in
    // between still matches one of the two.
    std::time_t before = std::time(nullptr);
    RuntimeSystemSymbolProvider provider;
    std::time_t after = std::time(nullptr);
    auto format = [](std::time_t t, const char* f) {
        std::tm local{};
        localtime_r(&t, &local);
        char buffer[16];
        // strftime returns the number of characters written, which gives the string its length.
        return std::string(buffer, std::strftime(buffer, sizeof buffer, f, &local));
    };
    auto date = provider.get_symbol("SYSDATE");
    auto time = provider.get_symbol("SYSTIME");
    EXPECT_TRUE(date == format(before, "%y/%m/%d") || date == format(after, "%y/%m/%d"));
    EXPECT_TRUE(time == format(before, "%H:%M") || time == format(after, "%H:%M"));
    provider.userid = "changed";  // the table is not rebuilt
    EXPECT_NE(provider.get_symbol("SYSUID"), "CHANGED");
}

TEST(EnvironmentSystemSymbolProvider, ReadsPrefixedVariablesAtEachLookup) {
    ScopedEnv sysuid("JCL_SYS_SYSUID", "ops");
    ScopedEnv lower("jcl_sys_SYSJOBID", "lower");
    // Removed at first, so that the lookup falls through to the mock's NODE01 before the test sets
    // a value.
    ScopedEnv node("JCL_SYS_SYSNODE", std::nullopt);
    auto mock = std::make_shared<MockSystemSymbolProvider>();
    EnvironmentSystemSymbolProvider provider("JCL_SYS_", mock);

    EXPECT_EQ(provider.get_symbol("SYSUID"), "ops");
    // The symbol name is uppercased before the prefix is joined to it, so this reads
    // JCL_SYS_SYSUID too.
    EXPECT_EQ(provider.get_symbol("sysuid"), "ops");
    EXPECT_EQ(provider.get_symbol("SYSJOBID"), "JOB12345");  // variable names match exactly
    EXPECT_EQ(provider.get_symbol("SYSNODE"), "NODE01");
    node.set("N2");
    EXPECT_EQ(provider.get_symbol("SYSNODE"), "N2");
    node.set(std::nullopt);
    EXPECT_EQ(provider.get_symbol("SYSNODE"), "NODE01");
    // A variable that is set but empty is an answer and hides the fallback's TESTUSER.
    sysuid.set("");
    EXPECT_EQ(provider.get_symbol("SYSUID"), "");
    EXPECT_TRUE(provider.has_symbol("SYSUID"));
    EXPECT_EQ(provider.get_symbol("NOSUCH"), std::nullopt);
}

TEST(EnvironmentSystemSymbolProvider, OtherPrefixAndRuntimeFallback) {
    ScopedEnv mine("my_SYSUID", "me");
    ScopedEnv user("USER", "deploy");
    // With this variable removed, the default prefix finds no SYSUID and the runtime fallback
    // takes it from USER.
    ScopedEnv sysuid("JCL_SYS_SYSUID", std::nullopt);
    // The prefix is used exactly as given; only the symbol name is uppercased, giving my_SYSUID.
    EXPECT_EQ(EnvironmentSystemSymbolProvider("my_").get_symbol("sysuid"), "me");

    EnvironmentSystemSymbolProvider runtime_backed;
    EXPECT_EQ(runtime_backed.prefix(), "JCL_SYS_");
    EXPECT_EQ(runtime_backed.get_symbol("SYSUID"), "DEPLOY");
    EXPECT_EQ(runtime_backed.get_symbol("SYSSYMDEF"), "DYNAMIC");
    EXPECT_EQ(runtime_backed.get_symbol("SYSPLEX"), std::nullopt);
}

TEST(EnvironmentSystemSymbolProvider, NeverReadsArbitraryVariables) {
    // An empty prefix would open the whole environment to lookups, and a variable name cannot
    // contain "=".
    EXPECT_THROW(EnvironmentSystemSymbolProvider(""), std::invalid_argument);
    EXPECT_THROW(EnvironmentSystemSymbolProvider("A=B"), std::invalid_argument);

    // getenv("JCL_SYS_X=B") would answer part of the variable JCL_SYS_X; a
    // name holding NUL would be cut short and read JCL_SYS_SECRET.
    ScopedEnv x("JCL_SYS_X", "B=leaked");
    ScopedEnv secret("JCL_SYS_SECRET", "leaked");
    EnvironmentSystemSymbolProvider provider("JCL_SYS_", std::make_shared<MockSystemSymbolProvider>());
    EXPECT_EQ(provider.get_symbol("X=B"), std::nullopt);
    // The explicit length of 8 keeps the NUL and the X; built from the literal alone, the view
    // would end after SECRET.
    EXPECT_EQ(provider.get_symbol(std::string_view("SECRET\0X", 8)), std::nullopt);
    // The exact name does find the variable, so the nullopt above comes from the NUL in the name.
    EXPECT_EQ(provider.get_symbol("SECRET"), "leaked");
}

}  // namespace
}  // namespace tarnwick
