# Thin wrapper over the scripts; see README.md.
.PHONY: all run test
all:
	bash scripts/build.sh
run:
	bash scripts/run.sh
test:
	bash scripts/test.sh
