// Parses and expands a small job through the installed headers and library;
// exits non-zero when the answer is not the one expected.
#include <cstdio>
#include <memory>
#include <string>

#include "tarnwick/tarnwick.hpp"

int main() {
    const std::shared_ptr<tarnwick::Job> job = tarnwick::parse_jcl(
        "//PAYROLL JOB (ACCT),'CONSUMER',CLASS=A\n"
        "//COPY     PROC IN=A.B\n"
        "//C1       EXEC PGM=IEBGENER\n"
        "//SYSUT1   DD DSN=&IN,DISP=SHR\n"
        "//         PEND\n"
        "//S1       EXEC COPY,IN=PAY.DATA\n");
    const std::shared_ptr<tarnwick::Job> expanded = tarnwick::explode_job(*job);
    const auto steps = tarnwick::iter_execution_steps(expanded->steps);
    const std::string dataset = steps.size() == 1 ? steps[0]->dd_statements.at(0)->dataset_name.value_or("") : "";
    std::printf("%s: %zu step(s), SYSUT1 %s\n", job->name.c_str(), steps.size(), dataset.c_str());
    return job->name == "PAYROLL" && dataset == "PAY.DATA" ? 0 : 1;
}
