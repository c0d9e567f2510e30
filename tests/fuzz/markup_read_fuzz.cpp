// A mutation loop over PDF files for the markup reader: arguments are the
// corpus folder, the regressions folder and the file that receives the input
// the reader was on when it crashed. VELMO_FUZZ_RUNS sets how many mutated
// inputs are read (3000 unless set), VELMO_FUZZ_SEED the first seed.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "tests/fixtures/pdf_objects_file.h"
#include "velmo/markup/parse/parse_markups.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A generated file with an annotation of each reading path, so mutations
// reach the annotation reader and not only the file structure.
Bytes annotated_seed() {
  auto doc = fixtures::make_document(
      {fixtures::TestPage{
           "/MediaBox [0 0 2384 1684] /CropBox [10 10 2300 1600] /Rotate 90 /VP [<< /Name (Velmo sheet scale) "
           "/BBox [0 0 2384 1684] /Measure << /R (1 mm = 100 mm) /X [<< /U (mm) /C 35.28 >>] >> >>]",
           {"<< /Subtype /Square /Rect [10 10 50 50] /RD [1 1 1 1] /BS << /W 2 /S /D /D [3 2] >> /C [1 0 0] "
            "/IC [0 0 1] /CA 0.5 /NM (a) /Velmo << /Kind /rect /No 3 /Status (Open) /Fill [1 1 0] >> >>",
            "<< /Subtype /FreeText /Rect [100 100 300 150] /DA (/Helv 12 Tf 1 0 0 rg) /DS (font: bold 12pt) "
            "/CL [1 2 3 4 5 6] /IT /FreeTextCallout /Contents <FEFF0041> >>",
            "<< /Subtype /Polygon /Vertices [1 2 3 4 5 6] /Measure << /X [<< /U (m) /C 0.1 >>] >> >>",
            "<< /Subtype /Ink /InkList [[1 2 3 4] [5 6 7 8]] /Popup {annot:4} >>",
            "<< /Subtype /Popup /Parent {annot:3} /Rect [0 0 1 1] >>",
            "<< /Subtype /Text /IRT {annot:0} /StateModel (Review) /State (Completed) /M (D:20240301) >>",
            "<< /Subtype /Text /IRT {annot:0} /Contents (reply) /T (QA) /M (D:20240101+01'00') >>",
            "<< /Subtype /Stamp /Rect [1 1 9 9] /Name /Approved >>"}},
       fixtures::TestPage{"", {"<< /Subtype /Highlight /QuadPoints [1 2 3 4 5 6 7 8] /F 4 >>"}, true}},
      "/MediaBox [0 0 612 792]");
  const std::string text = doc.file.build(doc.catalog, "/ID [<01> <02>]");
  return {text.begin(), text.end()};
}

// The same file written by qpdf with object streams and a cross-reference
// stream, or encrypted with the password the loop reads with.
Bytes rewritten_seed(const Bytes& seed, bool encrypt) {
  QPDF pdf;
  pdf.processMemoryFile("seed", reinterpret_cast<const char*>(seed.data()), seed.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  if (encrypt)
    writer.setR4EncryptionParametersInsecure("pw", "owner", true, true, true, true, true, true,
                                             qpdf_r3p_full, true, true);
  else
    writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

const char* const tokens[] = {"obj",  "endobj", " R ", "[",      "]",        "<<",      ">>",
                              "/Annots", "/Parent", "/Kids", "/Type /Pages", "999999999", "-1",
                              "startxref", "xref", "trailer", "stream\n", "endstream", "1e308",
                              "0 0 R", "(", ")", "<FEFF", "/IRT 5 0 R", "/Length 1000000"};

Bytes mutate(const Bytes& seed, std::mt19937_64& rng) {
  Bytes b = seed;
  const int steps = 1 + static_cast<int>(rng() % 6);
  for (int s = 0; s < steps && !b.empty(); ++s) {
    const std::size_t at = rng() % b.size();
    switch (rng() % 6) {
      case 0: b[at] = static_cast<std::uint8_t>(rng()); break;
      case 1: b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
      case 2: b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + 1 + rng() % 64)); break;
      case 3: {
        const std::string t = tokens[rng() % std::size(tokens)];
        b.insert(b.begin() + at, t.begin(), t.end());
        break;
      }
      case 4: {
        const std::size_t from = rng() % b.size(), len = std::min<std::size_t>(b.size() - from, rng() % 256);
        const Bytes chunk(b.begin() + from, b.begin() + from + len);
        b.insert(b.begin() + at, chunk.begin(), chunk.end());
        break;
      }
      default:
        // Digits are offsets, lengths and object numbers: change them most.
        for (std::size_t i = at; i < b.size() && i < at + 200; ++i)
          if (b[i] >= '0' && b[i] <= '9') {
            b[i] = static_cast<std::uint8_t>('0' + rng() % 10);
            break;
          }
    }
  }
  return b;
}

// The input being read and where to keep it when the reader crashes. The
// signal handler can only reach them through statics.
const Bytes* current_input = nullptr;
std::string crash_path;

extern "C" void keep_crashing_input(int signal_number) {
  const int fd = ::open(crash_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0 && current_input) {
    (void)!::write(fd, current_input->data(), current_input->size());
    ::close(fd);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void read(const Bytes& bytes) {
  current_input = &bytes;
  (void)velmo::markup::parse_markups(bytes, std::nullopt, std::nullopt);
  (void)velmo::markup::parse_markups(bytes, std::string("pw"), 1);
  current_input = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: markup_read_fuzz CORPUS REGRESSIONS LAST_INPUT\n");
    return 2;
  }
  crash_path = argv[3];
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, keep_crashing_input);
  const Bytes annotated = annotated_seed();
  std::vector<Bytes> seeds{annotated, rewritten_seed(annotated, false), rewritten_seed(annotated, true)};
  for (const fs::path dir : {fs::path(argv[1]), fs::path(argv[2])}) {
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file() && entry.path().extension() == ".pdf")
        seeds.push_back(read_bytes(entry.path()));
  }
  for (const Bytes& seed : seeds) read(seed);
  const char* runs_text = std::getenv("VELMO_FUZZ_RUNS");
  const char* seed_text = std::getenv("VELMO_FUZZ_SEED");
  const long runs = runs_text ? std::atol(runs_text) : 3000;
  std::mt19937_64 rng(seed_text ? std::strtoull(seed_text, nullptr, 10) : 20240101);
  for (long i = 0; i < runs; ++i) {
    const Bytes input = mutate(seeds[rng() % seeds.size()], rng);
    read(input);
  }
  std::printf("read %zu seeds and %ld mutated inputs without a crash\n", seeds.size(), runs);
  return 0;
}
