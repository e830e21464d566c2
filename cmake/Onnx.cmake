# ONNX models are read with the protobuf classes that Debian's libonnx-dev
# ships compiled (libonnx_proto, headers onnx/onnx-ml.pb.h): torvane reads the
# shapes of a network file's input and output; the test tools read and write
# whole models.
pkg_check_modules(PROTOBUF REQUIRED IMPORTED_TARGET protobuf)
find_library(TORVANE_ONNX_PROTO onnx_proto REQUIRED)
find_path(TORVANE_ONNX_INCLUDE onnx/onnx_pb.h REQUIRED)
add_library(torvane_onnx_proto INTERFACE)
target_include_directories(torvane_onnx_proto SYSTEM INTERFACE ${TORVANE_ONNX_INCLUDE})
target_compile_definitions(torvane_onnx_proto INTERFACE ONNX_ML=1 ONNX_NAMESPACE=onnx)
target_link_libraries(torvane_onnx_proto INTERFACE ${TORVANE_ONNX_PROTO} PkgConfig::PROTOBUF)
