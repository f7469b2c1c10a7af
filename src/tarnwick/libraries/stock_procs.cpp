/*
 * Holds the JCL texts of ten stock procedures and serves them through in-memory loaders. Some
 * texts are stored whole; close relatives are derived from a stored one by swapping numbered
 * records, filling in a name or splicing a range, so an edit to a base text reaches its variants
 * too. The finished name-to-text map is built once, on first use, then indexed once; each loader
 * shares that index. Nothing is parsed here: parsing waits until a loader is asked for a
 * procedure.
 */
#include "tarnwick/libraries/stock_procs.hpp"

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

// Each text is a template of the procedure's public interface: the program,
// the region type in PARM where there is one, and the DD statements that
// matter for dependency and dataset analysis.

constexpr std::string_view IMSBATCH = R"JCL(//IMSBATCH PROC MBR=TEMPNAME,PSB=,BUF=7,SPIE=0,TEST=0,EXCPVR=0,
//         RST=0,PRLD=,SRCH=0,CKPTID=,MON=N,LOGA=0,FMTO=T,
//         IMSID=IMS1,SWAP=,DBRC=,IRLM=N,IRLMNM=IRLM,BKO=,
//         IOB=,SOUT=A,RGN=512K,SYS2=,ALTID=,APARM=,LOCKMAX=
//G       EXEC PGM=DFSRRC00,REGION=&RGN,
//         PARM=(BMP,&MBR,&PSB,&BUF,&SPIE&TEST&EXCPVR&RST,&PRLD,
//         &SRCH,&CKPTID,&MON,&LOGA,&FMTO,&IMSID,&SWAP,&DBRC,
//         &IRLM,&IRLMNM,&BKO,&IOB,&APARM,&LOCKMAX)
//STEPLIB  DD DSN=IMS.&SYS2.SDFSRESL,DISP=SHR
//         DD DSN=IMS.&SYS2.PGMLIB,DISP=SHR
//PROCLIB  DD DSN=IMS.&SYS2.PROCLIB,DISP=SHR
//SYSUDUMP DD SYSOUT=&SOUT
//IEFRDER  DD DSN=IMS.&SYS2.SLDS,DISP=SHR
//SYSPRINT DD SYSOUT=&SOUT
// PEND
)JCL";

// Message-region template; "{name}" is the procedure name padded to eight.
constexpr std::string_view MPR_BODY = R"JCL(//{name} PROC RGN=512K,SOUT=A,CL1=001,CL2=000,CL3=000,CL4=000,
//         SPIE=0,VALCK=0,TLIM=00,PCB=000,PRLD=,STIMER=,
//         SOD=,DBLDL=,NBA=,OBA=,IMSID=IMS1,SWAP=,SYS2=,
//         AGN=,VSFX=,VFREE=,SSM=,PREINIT=,ALTID=,PWFI=N
//REGION   EXEC PGM=DFSRRC00,REGION=&RGN,
//         PARM=(MSG,&CL1&CL2&CL3&CL4,&SPIE&VALCK&TLIM&PCB,
//         &PRLD,&STIMER,&SOD,&DBLDL,&NBA,&OBA,&IMSID,&SWAP,
//         &AGN,&VSFX,&VFREE,&SSM,&PREINIT,&ALTID,&PWFI)
//STEPLIB  DD DSN=IMS.&SYS2.SDFSRESL,DISP=SHR
//PROCLIB  DD DSN=IMS.&SYS2.PROCLIB,DISP=SHR
//SYSUDUMP DD SYSOUT=&SOUT
//SYSPRINT DD SYSOUT=&SOUT
// PEND
)JCL";

// PARM is positional: its commas are part of the text, so SYSTEM=DB2A,UID=JOB1,UTPROC=X gives
// 'DB2A,JOB1,X'. SYSREC is DUMMY until the calling job overrides it.
constexpr std::string_view DSNUPROC = R"JCL(//DSNUPROC PROC LIB='DSN000.SDSNLOAD',SYSTEM=DSN,UID='',UTPROC=''
//DSNUPROC EXEC PGM=DSNUTILB,REGION=0M,PARM='&SYSTEM,&UID,&UTPROC'
//STEPLIB  DD DSN=&LIB,DISP=SHR
//SYSPRINT DD SYSOUT=*
//UTPRINT  DD SYSOUT=*
//SYSUDUMP DD SYSOUT=*
//SYSREC   DD DUMMY
// PEND
)JCL";

// In &USER..DBRMLIB the first period ends the symbol and the second stays, so USER=ABC gives
// ABC.DBRMLIB. A doubled ampersand marks a temporary dataset: &&DSNHOUT carries PC's output to
// COB, and &&LOADSET carries COB's to LKED. COND=(4,LT,PC) bypasses COB when 4 is less than PC's
// return code: 4 still compiles, 8 does not.
constexpr std::string_view DSNHICOB = R"JCL(//DSNHICOB PROC WSPC=500,MEM=TEMPNAME,USER=USER,
//         LIB='DSN000.RUNLIB.LOAD',
//         SQLLIB='DSN000.SDSNLOAD',
//         COBLIB='IGY.SIGYCOMP'
//PC      EXEC PGM=DSNHPC,PARM='HOST(IBMCOB),SOURCE,XREF',REGION=0M
//STEPLIB  DD DSN=&SQLLIB,DISP=SHR
//DBRMLIB  DD DSN=&USER..DBRMLIB.DATA(&MEM),DISP=SHR
//SYSCIN   DD DSN=&&DSNHOUT,DISP=(MOD,PASS),UNIT=SYSDA,
//            SPACE=(800,(&WSPC,&WSPC))
//SYSLIB   DD DSN=&USER..SRCLIB.DATA,DISP=SHR
//SYSPRINT DD SYSOUT=*
//SYSUDUMP DD SYSOUT=*
//COB     EXEC PGM=IGYCRCTL,REGION=0M,
//         PARM='APOST,LIB,RENT,RES,NODYNAM,LIST,XREF',COND=(4,LT,PC)
//STEPLIB  DD DSN=&COBLIB,DISP=SHR
//SYSIN    DD DSN=&&DSNHOUT,DISP=(OLD,DELETE)
//SYSLIN   DD DSN=&&LOADSET,DISP=(MOD,PASS),UNIT=SYSDA,
//            SPACE=(800,(&WSPC,&WSPC))
//SYSPRINT DD SYSOUT=*
//SYSUT1   DD SPACE=(800,(&WSPC,&WSPC)),UNIT=SYSDA
//LKED    EXEC PGM=IEWL,PARM='LIST,XREF',REGION=0M,COND=(4,LT,COB)
//SYSLIB   DD DSN=&SQLLIB,DISP=SHR
//SYSLIN   DD DSN=&&LOADSET,DISP=(OLD,DELETE)
//SYSLMOD  DD DSN=&LIB(&MEM),DISP=SHR
//SYSPRINT DD SYSOUT=*
//SYSUT1   DD SPACE=(1024,(50,50)),UNIT=SYSDA
// PEND
)JCL";

// IGYWCLG is cut from this text by record position, so adding, removing or moving a record here
// means checking the range in igywclg(). With the defaults, &PGMLIB(&GOPGM) becomes &&GOSET(GO).
// COND=(8,LT,COBOL) still links after return code 8 and skips the link after 12.
constexpr std::string_view IGYWCL = R"JCL(//IGYWCL   PROC LNGPRFX='IGY.V6R3M0',LIBPRFX='CEE',
//         PGMLIB='&&GOSET',GOPGM=GO
//COBOL   EXEC PGM=IGYCRCTL,REGION=0M
//STEPLIB  DD DSN=&LNGPRFX..SIGYCOMP,DISP=SHR
//SYSPRINT DD SYSOUT=*
//SYSLIN   DD DSN=&&LOADSET,DISP=(MOD,PASS),UNIT=SYSDA,
//            SPACE=(80,(10,10))
//SYSUT1   DD UNIT=SYSDA,SPACE=(80,(10,10))
//LKED    EXEC PGM=IEWBLINK,COND=(8,LT,COBOL),REGION=0M
//SYSLIB   DD DSN=&LIBPRFX..SCEELKED,DISP=SHR
//SYSLIN   DD DSN=&&LOADSET,DISP=(OLD,DELETE)
//SYSLMOD  DD DSN=&PGMLIB(&GOPGM),DISP=(MOD,PASS),UNIT=SYSDA,
//            SPACE=(1024,(50,20,1))
//SYSPRINT DD SYSOUT=*
//SYSUT1   DD UNIT=SYSDA,SPACE=(1024,(50,20))
// PEND
)JCL";

// IGYWCLG: records 2 to 14 of IGYWCL between these.
constexpr std::string_view IGYWCLG_HEAD = "//IGYWCLG  PROC LNGPRFX='IGY.V6R3M0',LIBPRFX='CEE',\n";
// The backward reference *.LKED.SYSLMOD runs whatever module the link step wrote, so GO follows
// PGMLIB and GOPGM without naming them. It and the COND tests rely on the step names COBOL and
// LKED in the records taken from IGYWCL. GO is bypassed when either test holds.
constexpr std::string_view IGYWCLG_TAIL = R"JCL(//GO      EXEC PGM=*.LKED.SYSLMOD,COND=((8,LT,COBOL),(8,LT,LKED)),
//         REGION=0M
//STEPLIB  DD DSN=&LIBPRFX..SCEERUN,DISP=SHR
//SYSPRINT DD SYSOUT=*
//SYSOUT   DD SYSOUT=*
// PEND
)JCL";

// Takes no symbolic parameters, so the module name &&GOSET(GO) is fixed. COND=(5,LT,COB) links
// after return code 4 and bypasses the link after 8.
constexpr std::string_view COBUCL = R"JCL(//COBUCL   PROC
//COB     EXEC PGM=IGYCRCTL,REGION=0M
//SYSPRINT DD SYSOUT=*
//SYSLIN   DD DSN=&&LOADSET,DISP=(MOD,PASS),UNIT=SYSDA,
//            SPACE=(80,(10,10))
//SYSUT1   DD UNIT=SYSDA,SPACE=(80,(10,10))
//LKED    EXEC PGM=IEWL,REGION=0M,COND=(5,LT,COB)
//SYSLIN   DD DSN=&&LOADSET,DISP=(OLD,DELETE)
//SYSLMOD  DD DSN=&&GOSET(GO),DISP=(MOD,PASS),UNIT=SYSDA,
//            SPACE=(1024,(50,20,1))
//SYSUT1   DD UNIT=SYSDA,SPACE=(1024,(50,20))
//SYSPRINT DD SYSOUT=*
// PEND
)JCL";

// The records of a text, each with its newline.
std::vector<std::string_view> records(std::string_view text) { return text::splitlines(text, true); }

// Adds no separators, since each record brings its own newline. The result owns its characters and
// may outlive the viewed texts.
std::string join(const std::vector<std::string_view>& lines) {
    std::string out;
    for (std::string_view line : lines) out += line;
    return out;
}

// `text` with the records at the given 1-based positions replaced (each given
// without its newline).
std::string with_records(std::string_view text,
                         std::initializer_list<std::pair<std::size_t, std::string_view>> replacements) {
    std::vector<std::string_view> lines = records(text);
    std::vector<std::string> replaced;
    // The views put into `lines` point into these strings. Without the reservation a growing
    // vector would move them and could leave earlier views dangling.
    replaced.reserve(replacements.size());
    for (const auto& [position, record] : replacements) {
        replaced.push_back(std::string(record) + "\n");
        // Positions count from 1; at() throws for 0, which wraps around, as well as for one past
        // the last record.
        lines.at(position - 1) = replaced.back();
    }
    // The copy must be made here, while `replaced` still owns the new records.
    return join(lines);
}

// The name must come padded to eight characters so that PROC keeps its column. Only the first
// placeholder is filled; a template without one makes replace() throw, as find() then answers
// npos.
std::string message_region(std::string_view padded_name) {
    std::string text(MPR_BODY);
    constexpr std::string_view PLACEHOLDER = "{name}";
    text.replace(text.find(PLACEHOLDER), PLACEHOLDER.size(), padded_name);
    return text;
}

std::string igywclg() {
    const std::vector<std::string_view> lines = records(IGYWCL);
    std::string text(IGYWCLG_HEAD);
    // Takes lines[1] to lines[13]: from the PGMLIB continuation, which the head's trailing comma
    // calls for, to LKED's SYSPRINT. Records 15 (SYSUT1) and 16 (PEND) stay out; the tail brings
    // the PEND that must follow GO. The index is unchecked, so IGYWCL must keep at least 14
    // records.
    for (std::size_t record = 2; record <= 14; ++record) text += lines[record - 1];
    text += IGYWCLG_TAIL;
    return text;
}

OrderedMap<std::string, std::string> build_builtin_procs() {
    // Each key equals the name on its text's PROC statement, by which the parsed member's
    // procedure is picked. A variant therefore always replaces record 1; record 6 carries the
    // region type, and DBBBATCH also replaces record 4 to drop ALTID.
    return OrderedMap<std::string, std::string>{
        {"IMSBATCH", std::string(IMSBATCH)},
        {"DLIBATCH", with_records(IMSBATCH, {{1, "//DLIBATCH PROC MBR=TEMPNAME,PSB=,BUF=7,SPIE=0,TEST=0,EXCPVR=0,"},
                                             {6, "//         PARM=(DLI,&MBR,&PSB,&BUF,&SPIE&TEST&EXCPVR&RST,&PRLD,"}})},
        {"DBBBATCH", with_records(IMSBATCH, {{1, "//DBBBATCH PROC MBR=TEMPNAME,PSB=,BUF=7,SPIE=0,TEST=0,EXCPVR=0,"},
                                             {4, "//         IOB=,SOUT=A,RGN=512K,SYS2=,APARM=,LOCKMAX="},
                                             {6, "//         PARM=(DBB,&MBR,&PSB,&BUF,&SPIE&TEST&EXCPVR&RST,&PRLD,"}})},
        {"IMSMSG", message_region("IMSMSG  ")},
        {"DFSMPR", message_region("DFSMPR  ")},
        {"DSNUPROC", std::string(DSNUPROC)},
        {"DSNHICOB", std::string(DSNHICOB)},
        {"IGYWCL", std::string(IGYWCL)},
        {"IGYWCLG", igywclg()},
        {"COBUCL", std::string(COBUCL)},
    };
}

}  // namespace

const OrderedMap<std::string, std::string>& BUILTIN_UTILITY_PROCS() {
    // A local static is initialized once even when several threads arrive together, and the
    // reference stays valid until the program's statics are destroyed.
    static const OrderedMap<std::string, std::string> procs = build_builtin_procs();
    return procs;
}

std::shared_ptr<ProcedureLoader> create_builtin_proc_source(const MemberParser& parse_member) {
    // Indexing copies the texts, so it is done once and the result is shared read-only by the
    // loaders.
    static const std::shared_ptr<const DictProcedureLoader::Texts> texts =
        DictProcedureLoader::index(BUILTIN_UTILITY_PROCS());
    // A new loader per call keeps parsed procedures and failures apart, so a result made with one
    // caller's parser is not served to another.
    return std::make_shared<DictProcedureLoader>(texts, parse_member);
}

}  // namespace tarnwick
