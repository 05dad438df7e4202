// The run's own texts on standard output, byte for byte: progress messages and the tags that
// open failure lines. A failure line is a tag, one space and the failure's text.
#pragma once

namespace panrbh {

inline constexpr const char* kBanner =
    "请确保blastout、db、filter1、filter2文件夹全部删除再开始运行程序。\n"
    "请确保序列文件后缀名为.fasta。不能为.faa  fastq等格式";
inline constexpr const char* kMsgDatabases = "开始生成blast数据库";
inline constexpr const char* kMsgStrains = "开始组合以下菌：";
inline constexpr const char* kMsgSearch = "开始比对blastp(耗时较久)";
inline constexpr const char* kMsgDone = "main over";
inline constexpr const char* kMsgTooFew = "lack of files";

// Failure tags.
inline constexpr const char* kTagError = "Error:";  // a failed tool, folder or write
inline constexpr const char* kTagCreatePGfile = "createPGfileErr:";
inline constexpr const char* kTagWriteTable = "writeTableErr:";
inline constexpr const char* kTagOpenFasta = "openfastafileErr:";  // length table
inline constexpr const char* kTagOpenBlastout = "openblastoutERR:";
inline constexpr const char* kTagCreateFilter1 = "createfilter1Err:";
inline constexpr const char* kTagOpenFilter1 = "openfilter1fileErr:";
inline constexpr const char* kTagOpenFilter1Second = "openfilter1file2Err:";
inline constexpr const char* kTagCreateFilter2 = "createfilter2Err:";
inline constexpr const char* kTagOpenFilter2 = "openfilter2Err:";
inline constexpr const char* kTagCreatePairingRewrite = "createtestErr:";
// A failed rename of a rewritten pairing file; this message has no line feed of its own.
inline constexpr const char* kTagRenamePairing = "file rename Error:";
inline constexpr const char* kTagOpenSeqfile = "openseqfileErr:";  // singleton rows
inline constexpr const char* kTagCreatePG2file = "createPG2fileErr:";
inline constexpr const char* kTagOpenPGfile = "openPGfileErr:";
inline constexpr const char* kTagWriteExtras = "writeExtrasErr:";
inline constexpr const char* kTagCoreTree = "coreTreeErr:";  // --core-tree

}  // namespace panrbh
