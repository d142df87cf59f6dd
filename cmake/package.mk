# SPDX-License-Identifier: GPL-3.0-or-later
# `make package` builds tunekite-packwerk_VERSION_ARCH.deb in $(PACKAGE_DIR) from a
# Release build with all of Debian's hardening flags, and checks it with lintian.
PACKAGE_DIR ?= build-package
PACKAGE_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)"

.PHONY: package

# The package's source is `make dist`'s tarball, released beside the .deb.
package:
	@$(ENSURE_PACKAGES) build package
	$(call configure_once,$(PACKAGE_DIR),-DCMAKE_BUILD_TYPE=Release -DPACKWERK_TESTS=OFF $(WERROR_OPTION),$(PACKAGE_FLAGS))
	cmake --build $(PACKAGE_DIR) -j $(JOBS) --target tunekite-packwerk
	@rm -f $(PACKAGE_DIR)/*.deb $(PACKAGE_DIR)/tunekite-packwerk-*.tar.gz
	sh tools/build-deb.sh $(PACKAGE_DIR) $(PACKAGE_DIR)
	$(call copy_dist,$(PACKAGE_DIR))
	lintian --fail-on error --info $(PACKAGE_DIR)/*.deb
