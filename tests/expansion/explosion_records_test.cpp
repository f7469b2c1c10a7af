// The audit trail and the cross-reference of an expansion show no value of a
// symbol that may reach a login, and keep every other value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

struct SecretCase {
    const char* name;
    std::string jcl;
    std::vector<std::string> hidden;  // texts no record shows
    std::vector<std::string> shown;   // texts the records show
};

class AuditSecrets : public ::testing::TestWithParam<SecretCase> {};

// Every form of every record: to_json and to_string of the audit records,
// to_string of the cross-reference entries.
std::string records_of(const Job& expanded) {
    std::string all;
    for (const auto& record : expanded.explosion_audit.value_or(std::vector<ExplosionRecord>{}))
        all += to_json(record) + "\n" + to_string(record) + "\n";
    for (const auto& [name, info] : expanded.explosion_map) all += to_string(info) + "\n";
    return all;
}

TEST_P(AuditSecrets, ValuesThatMayReachALoginAreMasked) {
    const auto job = parse_jcl("//J JOB 1\n" + GetParam().jcl);
    const std::string all = records_of(*explode_job(*job));
    for (const auto& text : GetParam().hidden) EXPECT_EQ(all.find(text), std::string::npos) << text << " in\n" << all;
    for (const auto& text : GetParam().shown) EXPECT_NE(all.find(text), std::string::npos) << text << " not in\n" << all;
}

const std::string FTP_PROC =
    "//FTPP PROC\n//S EXEC PGM=FTP,PARM='HOSTA (EXIT'\n//INPUT DD *,SYMBOLS=JCLONLY\nUSER1\n&PW\nquit\n/*\n// PEND\n";

INSTANTIATE_TEST_SUITE_P(
    Jobs, AuditSecrets,
    ::testing::Values(
        SecretCase{"SetValueThroughACall", "// SET PW=S3CRET\n" + FTP_PROC + "//C EXEC FTPP,PW=&PW\n", {"S3CRET"},
                   {"\"PW\": \"********\"", "'PW': '********'"}},
        SecretCase{"ThroughANestedCall",
                   FTP_PROC + "//OUTER PROC X=DEFLT9\n//I EXEC FTPP,PW=&X\n// PEND\n//C EXEC OUTER,X=S3CRET,HLQ=PROD\n",
                   {"S3CRET", "DEFLT9"}, {"'HLQ': 'PROD'"}},
        SecretCase{"TheSameValueUnderAnotherName", "// SET PW=S3CRET\n" + FTP_PROC + "//C EXEC FTPP,PW=&PW,NOTE=S3CRET\n",
                   {"S3CRET"}, {"NOTE"}},
        SecretCase{"ReferencedInAParm",
                   "//P PROC\n//S EXEC PGM=IKJEFT01,PARM='FTP &H'\n// PEND\n//C EXEC P,H=HOSTQ,OTHER=KEPT\n", {"HOSTQ"},
                   {"KEPT"}},
        // A value of fewer than three characters is masked only as a whole value.
        SecretCase{"AShortValueOnlyWhole", "// SET PW=AB\n" + FTP_PROC + "//C EXEC FTPP,PW=&PW,N1=AB,N2=ABC,N3=XAB\n",
                   {"'N1': 'AB'", "\"N1\": \"AB\""}, {"'N1': '********'", "'N2': 'ABC'", "'N3': 'XAB'"}},
        SecretCase{"NoSymbolReachesALogin", "//P PROC\n//S EXEC PGM=IEFBR14\n//D DD DSN=&HLQ..A,DISP=SHR\n// PEND\n"
                   "//C EXEC P,HLQ=PROD\n", {"********"}, {"PROD"}}),
    testing::CaseName());

}  // namespace
}  // namespace tarnwick
