// Placeholder until the execute-file reader is built.
