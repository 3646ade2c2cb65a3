return (i) => {
	i.popup.error('This feature is not implemented yet.');
};
