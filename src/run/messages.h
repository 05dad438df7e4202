// The run's own texts on standard output, byte for byte.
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

}  // namespace panrbh
